// The mailbox, progress reports with their archive, and review dockets of the
// collaboration runtime.
#include <gtest/gtest.h>

#include "collab/collab_entries.h"
#include "collab/collab_fixture.h"
#include "collab/collab_dockets.h"
#include "collab/collab_lifecycle.h"
#include "collab/collab_mailbox.h"
#include "collab/collab_reports.h"
#include "collab/collab_tasks.h"

namespace zarvo {
namespace {

using test::CollabFixture;
using test::kCollabTime;

std::string task_in(CollabFixture& f, const std::string& s, Json extra = Json::object()) {
  extra["sessionId"] = s;
  auto task = collab_create_task(f.store, extra);
  EXPECT_TRUE(task.ok());
  return task.ok() ? task->id : "";
}

const CollabTaskRecord& stored_task(CollabFixture& f, const std::string& id) { return *find_collab_task(f.store, id); }

TEST(CollabEntries, RemovalKeepsOtherShapesAndSummariesKeepFiveFields) {
  std::vector<Json> entries = {Json{{"taskId", "t1"}}, Json{{"taskId", "t2"}}, Json{{"taskId", 1}}, Json("t1")};
  remove_entries_for_task_id(entries, "t1");
  EXPECT_EQ(entries, (std::vector<Json>{Json{{"taskId", "t2"}}, Json{{"taskId", 1}}, Json("t1")}));
  CollabTaskRecord task;
  task.id = "t2";
  Json array = Json::array({Json{{"taskId", "t2"}}, 5});
  remove_entries_for_task(array, task);
  EXPECT_EQ(array, Json::array({5}));

  std::vector<CollabProgressReportRecord> reports(3);
  reports[0].id = "r0";
  reports[1].id = "r1";
  reports[1].payload = Json{{"big", 1}};
  reports[1].summary = "s";
  reports[1].created_at = 4;
  reports[2].id = "r2";
  Json summaries = report_archive_summaries(reports, {"r1", "r0"});
  ASSERT_EQ(summaries.size(), 2u);
  EXPECT_EQ(summaries[0]["id"], "r0");
  EXPECT_EQ(summaries[1], (Json{{"id", "r1"}, {"reportType", ""}, {"status", ""}, {"summary", "s"}, {"createdAt", 4}}));
}

TEST(CollabMailbox, SendingReadingAndCleanup) {
  CollabFixture f;
  std::string s = f.session();
  std::string a = f.member(s);
  std::string b = f.member(s);
  std::string base = "collab-msg-" + std::to_string(kCollabTime);
  auto first =
      collab_send_message(f.store, Json{{"sessionId", s}, {"fromMemberId", "  "}, {"kind", "note"}, {"payload", "x"}});
  ASSERT_TRUE(first.ok());
  EXPECT_EQ(first->id, base);
  EXPECT_FALSE(first->from_member_id);
  EXPECT_EQ(first->message_type, "note");
  EXPECT_TRUE(first->payload.is_null());
  EXPECT_EQ(collab_send_message(f.store, Json{{"sessionId", s}, {"status", "read"}, {"toMemberId", a}})->id,
            base + "-1");
  EXPECT_EQ(collab_send_message(f.store, Json{{"sessionId", s}, {"fromMemberId", a}})->id, base + "-2");
  EXPECT_EQ(collab_send_message(f.store, Json{{"sessionId", s}, {"toMemberId", "ghost"}}).error(),
            "协作成员不存在或不属于该会话");
  EXPECT_EQ(collab_send_message(f.store, Json{{"sessionId", s}, {"taskId", "ghost"}}).error(),
            "协作任务不存在或不属于该会话");

  auto mine = collab_read_mailbox(f.store, Json{{"sessionId", s}, {"memberId", a}, {"markRead", false}});
  ASSERT_TRUE(mine.ok());
  EXPECT_EQ(mine->size(), 2u);
  auto limited = collab_read_mailbox(f.store, Json{{"sessionId", s}, {"limit", 2}});
  ASSERT_EQ(limited->size(), 2u);
  EXPECT_EQ((*limited)[0].id, base + "-1");
  EXPECT_FALSE((*limited)[0].read_at);
  EXPECT_EQ((*limited)[0].status, "read");
  auto rest = collab_read_mailbox(f.store, Json{{"sessionId", s}});
  ASSERT_EQ(rest->size(), 1u);
  EXPECT_EQ((*rest)[0].id, base);
  EXPECT_TRUE(collab_read_mailbox(f.store, Json{{"sessionId", s}})->empty());

  auto request = collab_request_report(f.store, Json{{"sessionId", s}, {"toMemberId", b}, {"kind", "custom"}});
  ASSERT_TRUE(request.ok());
  EXPECT_EQ(request->kind, "custom");
  EXPECT_EQ(request->message_type, "report_request");
  EXPECT_EQ(request->body, "请提交当前任务进度、阻塞点、下一步和可用产物。");
  EXPECT_EQ(collab_request_report(f.store, Json::array()).error(), "request report payload must be an object");

  // Three messages read eight days ago and one unread: keep 0 counts as 1.
  int64_t eight_days = 8LL * 86'400'000;
  ScopedCollabClock later(kCollabTime + eight_days);
  EXPECT_EQ(collab_cleanup_mailbox(f.store, s, 0), 2u);
  const auto& left = store_list<CollabMailboxMessageRecord>(f.store);
  ASSERT_EQ(left.size(), 2u);
  // Equal creation times keep list order, so the first read one stays.
  EXPECT_EQ(left[0].id, base);
  EXPECT_FALSE(left[1].read_at);
  EXPECT_EQ(collab_cleanup_mailbox(f.store, s, 5), 0u);
}

TEST(CollabReports, StatusesMoveMemberAndTask) {
  CollabFixture f;
  std::string s = f.session();
  std::string m = f.member(s);
  std::string t = task_in(f, s, Json{{"memberId", m}, {"status", "running"}});
  std::string dependant = task_in(f, s, Json{{"dependsOnTaskIds", Json::array({t})}});
  auto plain = collab_submit_report(f.store, Json{{"sessionId", s}, {"memberId", m}, {"summary", "进展"}});
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(plain->status, "reported");
  EXPECT_EQ(plain->report_type, "periodic");
  auto completed = collab_submit_report(f.store, Json{{"sessionId", s},
                                                      {"memberId", m},
                                                      {"taskId", t},
                                                      {"status", "completed"},
                                                      {"payload", Json{{"note", 1}}},
                                                      {"progressPercent", 150},
                                                      {"artifactIds", Json::array({"a"})}});
  ASSERT_TRUE(completed.ok());
  EXPECT_EQ(completed->report_type, "completion");
  EXPECT_EQ(completed->progress_percent, 100);
  EXPECT_EQ(completed->payload["note"], 1);
  EXPECT_EQ(completed->payload["completionClaim"]["status"], "completed");
  EXPECT_EQ(completed->payload["completionClaim"]["artifactRefs"], Json::array({"a"}));
  EXPECT_EQ(stored_task(f, t).status, "completed");
  EXPECT_EQ(stored_task(f, dependant).status, "ready");
  const auto* member = find_session_member(store_list<CollabMemberRecord>(f.store), s, m);
  EXPECT_EQ(member->status, "completed");
  EXPECT_EQ(member->current_task_id, t);
  EXPECT_EQ(member->metadata["memberTaskPlan"]["speechQueue"][0]["priority"], 90);

  auto ids = collab_submit_report(f.store, Json{{"sessionId", s},
                                                {"memberId", m},
                                                {"taskId", t},
                                                {"reportType", "artifact"},
                                                {"artifactIds", Json::array({"b", "a", "b"})}});
  ASSERT_TRUE(ids.ok());
  EXPECT_EQ(stored_task(f, t).artifact_ids, (std::vector<std::string>{"a", "b"}));
  std::string other_session = f.session();
  std::string foreign = task_in(f, other_session);
  EXPECT_EQ(collab_submit_report(f.store, Json{{"sessionId", s}, {"memberId", m}, {"taskId", foreign}}).error(),
            "协作任务不存在或不属于该会话");
}

TEST(CollabReports, HistoryBoundArchivesAndArchivesSurviveReplacement) {
  CollabFixture f;
  std::string s = f.session();
  std::string m = f.member(s);
  std::string t = task_in(f, s);
  std::string other = task_in(f, s);
  for (int i = 0; i < 200; ++i) {
    ASSERT_TRUE(collab_submit_report(f.store, Json{{"sessionId", s}, {"memberId", m}, {"taskId", t}}).ok());
  }
  ASSERT_TRUE(collab_submit_report(f.store, Json{{"sessionId", s}, {"memberId", m}, {"taskId", other}}).ok());
  ASSERT_TRUE(collab_submit_report(f.store, Json{{"sessionId", s}, {"memberId", m}}).ok());
  std::string oldest = store_list<CollabProgressReportRecord>(f.store).front().id;
  // The 201st report is one that replaces the task's artifacts.
  auto last = collab_submit_report(
      f.store, Json{{"sessionId", s}, {"memberId", m}, {"taskId", t}, {"artifacts", Json::array({"new.md"})}});
  ASSERT_TRUE(last.ok());
  const auto& task = stored_task(f, t);
  ASSERT_EQ(task.artifacts.size(), 2u);
  EXPECT_EQ(task.artifacts[0]["kind"], "collab-report-archive");
  EXPECT_EQ(task.artifacts[0]["removedCount"], 1);
  EXPECT_EQ(task.artifacts[0]["reports"][0]["id"], oldest);
  EXPECT_EQ(task.artifacts[0]["reports"][0].size(), 5u);
  EXPECT_EQ(task.artifacts[1], "new.md");
  EXPECT_EQ(store_list<CollabProgressReportRecord>(f.store).size(), 202u);

  // Neither an update nor a lifecycle action that replaces the artifacts loses it.
  ASSERT_TRUE(collab_update_task(f.store, Json{{"taskId", t}, {"artifacts", Json::array({"x"})}}).ok());
  ASSERT_TRUE(
      collab_apply_task_lifecycle(f.store, Json{{"taskId", t}, {"artifacts", Json::array({"y"})}}, "cancel").ok());
  EXPECT_EQ(stored_task(f, t).artifacts.size(), 2u);
  EXPECT_EQ(stored_task(f, t).artifacts[0]["kind"], "collab-report-archive");
  EXPECT_EQ(stored_task(f, t).artifacts[1], "y");
}

TEST(CollabDockets, CreationDefaultsAndChecks) {
  CollabFixture f;
  std::string s = f.session();
  std::string other = f.session();
  std::string t = task_in(f, s);
  auto plain = collab_create_review_docket(f.store, Json{{"summary", "看一下"}});
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(plain->title, "看一下");
  EXPECT_EQ(plain->decision_type, "approve");
  EXPECT_EQ(plain->priority, "normal");
  EXPECT_EQ(plain->risk_level, "medium");
  EXPECT_EQ(plain->source_kind, "team");
  EXPECT_EQ(plain->status, "pending");
  EXPECT_FALSE(plain->session_id || plain->task_id);
  EXPECT_EQ(collab_create_review_docket(f.store, Json::object())->summary, "需要人工审批");
  std::string eighty(80, 'y');
  EXPECT_EQ(collab_create_review_docket(f.store, Json{{"body", eighty}})->title, std::string(56, 'y'));

  auto bound = collab_create_review_docket(f.store, Json{{"taskId", t}});
  ASSERT_TRUE(bound.ok());
  EXPECT_EQ(bound->session_id, s);
  EXPECT_EQ(stored_task(f, t).status, "waiting_for_review");
  EXPECT_EQ(stored_task(f, t).metadata["reviewDocketId"], bound->id);
  EXPECT_EQ(stored_task(f, t).metadata["reviewStatus"], "pending");

  size_t count = store_list<ReviewDocketRecord>(f.store).size();
  EXPECT_EQ(collab_create_review_docket(f.store, Json{{"taskId", t}, {"sessionId", other}}).error(),
            "审批项任务不属于指定协作会话");
  EXPECT_EQ(collab_create_review_docket(f.store, Json{{"taskId", "ghost"}}).error(), "协作任务不存在");
  EXPECT_EQ(collab_create_review_docket(f.store, Json{{"sessionId", "ghost"}}).error(), "协作会话不存在");
  std::string done = task_in(f, s, Json{{"status", "completed"}});
  EXPECT_EQ(collab_create_review_docket(f.store, Json{{"taskId", done}}).error(),
            "非法任务状态变更：completed -> waiting_for_review");
  EXPECT_EQ(store_list<ReviewDocketRecord>(f.store).size(), count);
}

TEST(CollabDockets, DecisionsMoveTheTask) {
  struct Case {
    Json decision;
    Json proposed;
    const char* docket_status;
    const char* task_status;
  } cases[] = {
      {Json{{"decision", "approve"}}, nullptr, "approved", "running"},
      {Json{{"decision", "reject"}, {"comment", "too long"}}, nullptr, "rejected", "failed"},
      {Json{{"decision", "requestChanges"}}, nullptr, "changes_requested", "claimed"},
      {Json{{"decision", "skip"}}, nullptr, "skipped", "waiting_for_review"},
      {Json{{"decision", "approved"}}, Json{{"onDecisionTaskStatus", Json{{"approved", "completed"}}}}, "approved",
       "completed"},
  };
  for (const auto& c : cases) {
    CollabFixture f;
    std::string s = f.session();
    std::string t = task_in(f, s);
    Json create = {{"taskId", t}};
    if (!c.proposed.is_null()) create["proposedAction"] = c.proposed;
    auto docket = collab_create_review_docket(f.store, create);
    ASSERT_TRUE(docket.ok());
    Json payload = c.decision;
    payload["docketId"] = docket->id;
    auto decided = collab_decide_review_docket(f.store, payload);
    ASSERT_TRUE(decided.ok()) << decided.error();
    EXPECT_EQ(decided->decision, c.docket_status);
    EXPECT_EQ(find_review_docket(f.store, docket->id)->status, c.docket_status);
    const auto& task = stored_task(f, t);
    EXPECT_EQ(task.status, c.task_status) << c.decision.dump();
    if (std::string(c.docket_status) == "rejected") {
      EXPECT_EQ(task.failure_reason, "rejected");
      EXPECT_EQ(task.result_summary, "too long");
    }
    EXPECT_EQ(collab_decide_review_docket(f.store, payload).error(), "审批项已经处理");
    EXPECT_EQ(store_list<ReviewDecisionRecord>(f.store).size(), 1u);
  }
}

TEST(CollabDockets, RefusedTaskStepLeavesTheDocketPending) {
  CollabFixture f;
  std::string s = f.session();
  std::string t = task_in(f, s);
  auto docket = collab_create_review_docket(f.store, Json{{"taskId", t}});
  ASSERT_TRUE(docket.ok());
  // "todo" is not reachable from review.
  auto refused =
      collab_decide_review_docket(f.store,
                                  Json{{"docketId", docket->id}, {"decision", "approve"}, {"taskStatus", "todo"}});
  EXPECT_EQ(refused.error(), "非法任务状态变更：waiting_for_review -> todo");
  EXPECT_EQ(find_review_docket(f.store, docket->id)->status, "pending");
  EXPECT_TRUE(store_list<ReviewDecisionRecord>(f.store).empty());
  EXPECT_EQ(collab_decide_review_docket(f.store, Json{{"docketId", docket->id}, {"decision", "maybe"}}).error(),
            "未知审批决定：maybe");
  EXPECT_EQ(collab_decide_review_docket(f.store, Json{{"docketId", docket->id}}).error(), "缺少 decision");
  EXPECT_EQ(collab_decide_review_docket(f.store, Json{{"docketId", "ghost"}, {"decision", "skip"}}).error(),
            "审批项不存在");
}

TEST(CollabDockets, SkipListAndStats) {
  CollabFixture f;
  EXPECT_EQ(collab_review_docket_stats(f.store), (Json{{"total", 0},
                                                       {"pending", 0},
                                                       {"approved", 0},
                                                       {"rejected", 0},
                                                       {"changesRequested", 0},
                                                       {"skipped", 0},
                                                       {"archived", 0},
                                                       {"expiredPending", 0},
                                                       {"linkedTasks", 0}}));
  auto a = collab_create_review_docket(f.store, Json{{"expiresAt", kCollabTime}});
  ScopedCollabClock later(kCollabTime + 1);
  auto b = collab_create_review_docket(f.store, Json::object());
  ScopedCollabClock later2(kCollabTime + 2);
  auto c = collab_create_review_docket(f.store, Json::object());
  ASSERT_TRUE(collab_decide_review_docket(f.store, Json{{"docketId", c->id}, {"decision", "approve"}}).ok());
  auto skipped = collab_set_docket_status(f.store, Json{{"docketId", c->id}}, "skipped");
  EXPECT_EQ(skipped->status, "approved");
  auto archived = collab_set_docket_status(f.store, Json{{"docketId", b->id}}, "archived");
  EXPECT_EQ(archived->status, "archived");
  EXPECT_EQ(archived->decided_at, kCollabTime + 2);
  auto listed = collab_list_review_dockets(f.store, Json{{"limit", 0}});
  ASSERT_EQ(listed.size(), 3u);
  EXPECT_EQ(listed[0].id, a->id);
  EXPECT_EQ(listed[1].id, c->id);
  EXPECT_EQ(listed[2].id, b->id);
  EXPECT_EQ(collab_list_review_dockets(f.store, Json{{"limit", 1}}).size(), 1u);
  Json stats = collab_review_docket_stats(f.store);
  EXPECT_EQ(stats["total"], 3);
  EXPECT_EQ(stats["expiredPending"], 1);
  EXPECT_EQ(stats["approved"], 1);
  EXPECT_EQ(stats["archived"], 1);
}

}  // namespace
}  // namespace zarvo
