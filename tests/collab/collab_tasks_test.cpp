// Tasks, their transitions, capacity, dependencies, member task plans and the
// lifecycle actions of the collaboration runtime.
#include <gtest/gtest.h>

#include "collab/collab_fixture.h"
#include "collab/collab_lifecycle.h"
#include "collab/collab_reports.h"
#include "collab/collab_tasks.h"

namespace zarvo {
namespace {

using test::CollabFixture;
using test::kCollabTime;

CollabTaskRecord must(Result<CollabTaskRecord> result) {
  EXPECT_TRUE(result.ok()) << (result.ok() ? "" : result.error());
  return result.ok() ? std::move(result).value() : CollabTaskRecord{};
}

const CollabTaskRecord& stored_task(CollabFixture& f, const std::string& id) { return *find_collab_task(f.store, id); }

Json plan_of(CollabFixture& f, const std::string& session, const std::string& member) {
  return find_session_member(store_list<CollabMemberRecord>(f.store), session, member)->metadata["memberTaskPlan"];
}

TEST(CollabTasks, CreationDefaultsIdsAndChecks) {
  CollabFixture f;
  std::string s = f.session();
  std::string other = f.session();
  std::string m = f.member(s);
  std::string outsider = f.member(other);
  auto task = must(collab_create_task(f.store, Json{{"sessionId", s}}));
  EXPECT_EQ(task.objective, "执行协作任务");
  EXPECT_EQ(task.title, "执行协作任务");
  EXPECT_EQ(task.description, "执行协作任务");
  EXPECT_EQ(task.status, "todo");
  EXPECT_EQ(task.source, "user_board");
  EXPECT_EQ(task.task_type, "work");
  EXPECT_EQ(task.attempt, 1);
  EXPECT_EQ(task.max_attempts, 1);
  std::string base = "collab-task-" + std::to_string(kCollabTime);
  EXPECT_EQ(task.id, base);
  EXPECT_EQ(must(collab_create_task(f.store, Json{{"sessionId", s}})).id, base + "-1");
  std::string eighty(80, 'x');
  auto titled = must(collab_create_task(
      f.store,
      Json{{"sessionId", s}, {"goal", eighty}, {"progressPercent", -3}, {"priority", 1.5}, {"maxAttempts", 3}}));
  EXPECT_EQ(titled.title, std::string(56, 'x'));
  EXPECT_EQ(titled.progress_percent, 0);
  EXPECT_EQ(titled.priority, 0);
  EXPECT_EQ(titled.max_attempts, 3);

  struct Case {
    Json payload;
    const char* error;
  } cases[] = {
      {Json::object(), "缺少 sessionId"},
      {Json{{"sessionId", "nope"}}, "协作会话不存在"},
      {Json{{"sessionId", s}, {"memberId", outsider}}, "协作成员不存在或不属于该会话"},
      {Json{{"sessionId", s}, {"reviewerMemberId", "ghost"}}, "协作成员不存在或不属于该会话"},
      {Json{{"sessionId", s}, {"memberId", m}, {"reviewerMemberId", m}}, "任务负责人不能同时作为 reviewer"},
      {Json{{"sessionId", s}, {"dependsOnTaskIds", Json::array({task.id, "ghost"})}}, "协作任务不存在或不属于该会话"},
  };
  size_t count = store_list<CollabTaskRecord>(f.store).size();
  for (const auto& c : cases) EXPECT_EQ(collab_create_task(f.store, c.payload).error(), c.error) << c.payload.dump();
  EXPECT_EQ(store_list<CollabTaskRecord>(f.store).size(), count);
}

TEST(CollabTasks, CapacityCountsActiveTasksOfTheMember) {
  CollabFixture f;
  std::string s = f.session();
  std::string m = f.member(s, Json{{"displayName", "小王"}});
  std::vector<std::string> running;
  for (int i = 0; i < 5; ++i) {
    running.push_back(
        must(collab_create_task(f.store, Json{{"sessionId", s}, {"memberId", m}, {"status", "running"}})).id);
  }
  EXPECT_EQ(collab_create_task(f.store, Json{{"sessionId", s}, {"memberId", m}, {"status", "running"}}).error(),
            "成员 小王 的后台执行线程已满：5/5");
  auto todo = must(collab_create_task(f.store, Json{{"sessionId", s}, {"memberId", m}}));
  EXPECT_TRUE(collab_update_task(f.store, Json{{"taskId", running[0]}, {"status", "blocked"}}).ok());
  EXPECT_EQ(collab_update_task(f.store, Json{{"taskId", todo.id}, {"status", "running"}}).error(),
            "成员 小王 的后台执行线程已满：5/5");
  EXPECT_EQ(plan_of(f, s, m)["activeExecutors"].size(), 5u);
  EXPECT_EQ(plan_of(f, s, m)["tasks"].size(), 6u);
}

TEST(CollabTasks, TransitionTable) {
  struct Row {
    const char* from;
    std::vector<const char*> allowed;
  } rows[] = {
      {"todo", {"claimed", "running", "waiting_for_review", "cancelled"}},
      {"ready", {"claimed", "running", "waiting_for_review", "cancelled"}},
      {"queued", {"claimed", "running", "waiting_for_review", "cancelled"}},
      {"backlog", {"claimed", "running", "waiting_for_review", "cancelled"}},
      {"claimed", {"running", "waiting_for_review", "completed", "failed", "cancelled"}},
      {"running", {"blocked", "waiting_for_review", "completed", "failed", "cancelled"}},
      {"blocked", {"claimed", "running", "waiting_for_review", "failed", "cancelled"}},
      {"waiting_for_review", {"claimed", "running", "completed", "failed", "cancelled"}},
      {"failed", {"queued", "cancelled"}},
      {"completed", {}},
      {"cancelled", {}},
      {"in_progress", {}},
      {"working", {}},
  };
  const char* words[] = {"todo",      "backlog", "ready",     "queued",
                         "blocked",   "claimed", "running",   "waiting_for_review",
                         "completed", "failed",  "cancelled", "in_progress",
                         "working"};
  for (const auto& row : rows) {
    for (const char* to : words) {
      bool expected = std::string(row.from) == to ||
                      std::find_if(row.allowed.begin(), row.allowed.end(),
                                   [&](const char* a) { return std::string(a) == to; }) != row.allowed.end();
      EXPECT_EQ(is_allowed_task_transition(row.from, to), expected) << row.from << " -> " << to;
    }
  }
}

TEST(CollabTasks, RefusedUpdateChangesNothing) {
  CollabFixture f;
  std::string s = f.session();
  std::string m = f.member(s);
  auto task = must(collab_create_task(f.store, Json{{"sessionId", s}, {"title", "原标题"}}));
  CollabTaskRecord before = stored_task(f, task.id);
  EXPECT_EQ(collab_update_task(f.store,
                               Json{{"taskId", task.id}, {"title", "新标题"}, {"memberId", m}, {"status", "completed"}})
                .error(),
            "非法任务状态变更：todo -> completed");
  EXPECT_EQ(stored_task(f, task.id), before);
  EXPECT_EQ(plan_of(f, s, m)["tasks"], Json::array());

  ScopedCollabClock later(kCollabTime + 7);
  auto moved = must(collab_update_task(f.store, Json{{"taskId", task.id}, {"status", "running"}}));
  EXPECT_EQ(moved.started_at, kCollabTime + 7);
  EXPECT_EQ(moved.updated_at, kCollabTime + 7);
  EXPECT_EQ(collab_update_task(f.store, Json::object()).error(), "缺少 taskId");
  EXPECT_EQ(collab_update_task(f.store, Json{{"taskId", "nope"}}).error(), "协作任务不存在");
}

TEST(CollabTasks, UpdateClearsAndKeepsFields) {
  CollabFixture f;
  std::string s = f.session();
  std::string m = f.member(s);
  std::string r = f.member(s);
  auto task = must(collab_create_task(
      f.store,
      Json{{"sessionId", s}, {"memberId", m}, {"status", "running"}, {"leaseExpiresAt", 99}, {"reviewerMemberId", r}}));
  EXPECT_EQ(plan_of(f, s, m)["activeExecutors"].size(), 1u);
  // Naming the reviewer as the new member alone is allowed.
  EXPECT_TRUE(collab_update_task(f.store, Json{{"taskId", task.id}, {"title", "t"}}).ok());
  EXPECT_EQ(stored_task(f, task.id).lease_expires_at, 99);
  auto cleared =
      must(collab_update_task(f.store, Json{{"taskId", task.id}, {"memberId", ""}, {"leaseExpiresAt", nullptr}}));
  EXPECT_FALSE(cleared.member_id);
  EXPECT_FALSE(cleared.lease_expires_at);
  EXPECT_EQ(plan_of(f, s, m)["tasks"], Json::array());
  EXPECT_EQ(plan_of(f, s, m)["activeExecutors"], Json::array());
  EXPECT_TRUE(collab_update_task(f.store, Json{{"taskId", task.id}, {"memberId", r}}).ok());
}

TEST(CollabTasks, DependenciesLinkAndRelease) {
  CollabFixture f;
  std::string s = f.session();
  auto done = must(collab_create_task(f.store, Json{{"sessionId", s}, {"status", "completed"}}));
  auto waiting = must(collab_create_task(f.store, Json{{"sessionId", s},
                                                       {"dependsOnTaskIds", Json::array({done.id})},
                                                       {"blockedByTaskIds", Json::array({done.id, "x"})}}));
  EXPECT_EQ(waiting.status, "ready");
  EXPECT_EQ(waiting.blocked_by_task_ids, std::vector<std::string>{"x"});
  EXPECT_EQ(stored_task(f, done.id).blocks_task_ids, std::vector<std::string>{waiting.id});
}

TEST(CollabTasks, ListingAndSpeechQueue) {
  CollabFixture f;
  EXPECT_TRUE(collab_list_session_tasks(f.store, "nope").empty());
  CollabMemberRecord member;
  member.id = "m";
  member.session_id = "s";
  CollabTaskRecord task;
  task.id = "t";
  CollabProgressReportRecord report;
  report.report_type = "periodic";
  for (int i = 0; i < 20; ++i) update_member_task_plan(member, task, &report, i);
  report.report_type = "completion";
  report.summary = "done";
  update_member_task_plan(member, task, &report, 100);
  report.report_type = "other";
  report.summary = "late";
  update_member_task_plan(member, task, &report, 101);
  Json queue = member.metadata["memberTaskPlan"]["speechQueue"];
  ASSERT_EQ(queue.size(), 20u);
  EXPECT_EQ(queue[0]["summary"], "done");
  EXPECT_EQ(queue[0]["priority"], 90);
  EXPECT_EQ(queue[1]["createdAt"], 0);
  for (const auto& item : queue) EXPECT_NE(item["summary"], "late");
}

TEST(CollabLifecycle, ActionsTable) {
  CollabFixture f;
  std::string s = f.session();
  std::string m = f.member(s);
  std::string other = f.member(s);
  auto task = must(collab_create_task(f.store, Json{{"sessionId", s}}));
  auto claimed = must(collab_apply_task_lifecycle(f.store, Json{{"taskId", task.id}, {"memberId", m}}, "claim"));
  EXPECT_EQ(claimed.status, "claimed");
  EXPECT_EQ(claimed.member_id, m);
  EXPECT_EQ(claimed.lease_owner, m);
  EXPECT_FALSE(claimed.lease_expires_at);
  EXPECT_EQ(plan_of(f, s, m)["tasks"].size(), 1u);
  EXPECT_EQ(plan_of(f, s, m)["activeExecutors"], Json::array());

  CollabTaskRecord before = stored_task(f, task.id);
  struct Refusal {
    Json payload;
    const char* action;
    const char* error;
  } refusals[] = {
      {Json{{"taskId", task.id}, {"memberId", other}}, "claim", "任务已经被领取或已结束"},
      {Json{{"taskId", task.id}}, "retry", "未知任务生命周期动作：retry"},
      {Json{{"taskId", task.id}, {"memberId", "ghost"}}, "start", "协作成员不存在或不属于该会话"},
      {Json{{"taskId", "nope"}}, "start", "协作任务不存在"},
      {Json::object(), "start", "缺少 taskId"},
  };
  for (const auto& r : refusals) EXPECT_EQ(collab_apply_task_lifecycle(f.store, r.payload, r.action).error(), r.error);
  EXPECT_EQ(stored_task(f, task.id), before);

  auto started = must(collab_apply_task_lifecycle(f.store, Json{{"taskId", task.id}, {"leaseExpiresAt", 77}}, "start"));
  EXPECT_EQ(started.lease_expires_at, 77);
  EXPECT_EQ(started.lease_owner, m);
  EXPECT_EQ(started.started_at, kCollabTime);
  auto completed = must(collab_apply_task_lifecycle(f.store, Json{{"taskId", task.id}, {"summary", "S"}}, "complete"));
  EXPECT_EQ(completed.result_summary, "S");
  EXPECT_FALSE(completed.lease_owner || completed.lease_expires_at);
  EXPECT_EQ(completed.completed_at, kCollabTime);

  auto fresh = must(collab_create_task(f.store, Json{{"sessionId", s}, {"memberId", other}, {"failureReason", "old"}}));
  // A refused transition writes none of the action's fields.
  EXPECT_EQ(collab_apply_task_lifecycle(f.store, Json{{"taskId", fresh.id}, {"summary", "x"}}, "complete").error(),
            "非法任务状态变更：todo -> completed");
  EXPECT_FALSE(stored_task(f, fresh.id).result_summary);
  EXPECT_EQ(collab_apply_task_lifecycle(f.store, Json{{"taskId", fresh.id}, {"memberId", m}}, "claim").error(),
            "任务已分配给其他成员");
  auto cancelled = must(collab_apply_task_lifecycle(f.store, Json{{"taskId", fresh.id}}, "cancel"));
  EXPECT_EQ(cancelled.failure_reason, "cancelled");

  auto review = must(collab_create_task(f.store, Json{{"sessionId", s}, {"metadata", Json{{"keep", 1}}}}));
  auto waiting = must(
      collab_apply_task_lifecycle(f.store, Json{{"taskId", review.id}, {"metadata", Json{{"reviewStatus", "pending"}}}},
                                  "waiting-for-review"));
  EXPECT_EQ(waiting.status, "waiting_for_review");
  EXPECT_EQ(waiting.metadata, (Json{{"keep", 1}, {"reviewStatus", "pending"}}));
}

TEST(CollabLifecycle, RetryChainPinAndAttach) {
  CollabFixture f;
  std::string s = f.session();
  std::string m = f.member(s);
  auto first = must(collab_create_task(f.store, Json{{"sessionId", s}, {"maxAttempts", 3}, {"failureReason", "f"}}));
  auto second = must(collab_retry_task(f.store, Json{{"taskId", first.id}}));
  EXPECT_EQ(second.status, "queued");
  EXPECT_EQ(second.attempt, 2);
  EXPECT_EQ(second.parent_task_id, first.id);
  EXPECT_FALSE(second.failure_reason);
  auto third = must(collab_retry_task(f.store, Json{{"taskId", second.id}}));
  EXPECT_EQ(third.attempt, 3);
  EXPECT_EQ(collab_retry_task(f.store, Json{{"taskId", third.id}}).error(), "任务已达到最大重试次数");

  auto pinned = must(collab_pin_task_session(f.store, Json{{"taskId", first.id}, {"agentSessionId", "a1"}}));
  EXPECT_EQ(pinned.session_resume_id, "a1");
  auto folder = must(collab_pin_task_session(f.store, Json{{"taskId", first.id}, {"workDir", "/w"}}));
  EXPECT_EQ(folder.session_resume_id, "a1");
  EXPECT_EQ(collab_pin_task_session(f.store, Json{{"taskId", first.id}}).error(), "缺少 sessionResumeId 或 workDir");

  auto done = must(collab_create_task(f.store, Json{{"sessionId", s}, {"status", "completed"}}));
  auto attached = collab_attach_artifact(
      f.store, Json{{"sessionId", s}, {"taskId", done.id}, {"memberId", m}, {"artifact", Json{{"path", "a.md"}}}});
  ASSERT_TRUE(attached.ok());
  EXPECT_EQ(attached->report_type, "artifact");
  EXPECT_EQ(attached->status, "running");
  EXPECT_EQ(attached->summary, "已附加任务产物。");
  const auto& task = stored_task(f, done.id);
  EXPECT_EQ(task.status, "running");
  EXPECT_EQ(task.artifacts.back(), (Json{{"path", "a.md"}}));
  EXPECT_EQ(collab_attach_artifact(f.store, Json{{"sessionId", s}, {"taskId", done.id}, {"memberId", m}}).error(),
            "缺少 artifact 或 artifactIds");
}

}  // namespace
}  // namespace zarvo
