// Sessions, members, agent cards and ids of the collaboration runtime.
#include <gtest/gtest.h>

#include "collab/collab_fixture.h"
#include "collab/collab_tasks.h"
#include "agent_runs/team_roles.h"
#include "collab/collab_values.h"

namespace zarvo {
namespace {

using test::CollabFixture;
using test::kCollabTime;

TEST(CollabSessions, CreationDefaultsAndAliases) {
  CollabFixture f;
  auto plain = collab_create_session(f.store, Json::object());
  EXPECT_EQ(plain.objective, "协作任务");
  EXPECT_EQ(plain.title, "协作任务");
  EXPECT_EQ(plain.status, "active");
  EXPECT_EQ(plain.runtime_mode, "default");
  EXPECT_EQ(plain.source, "internal");
  EXPECT_FALSE(plain.owner_session_id || plain.coordinator_member_id);
  EXPECT_TRUE(plain.metadata.is_null());
  EXPECT_EQ(plain.created_at, kCollabTime);
  EXPECT_EQ(plain.updated_at, plain.created_at);

  std::string sixty;
  for (int i = 0; i < 60; ++i) sixty += "字";
  auto named = collab_create_session(
      f.store, Json{{"objective", " \u3000 "}, {"goal", sixty}, {"sessionId", " chat-1 "}, {"metadata", "x"}});
  EXPECT_EQ(named.objective, sixty);
  EXPECT_EQ(named.title, sixty.substr(0, 48 * 3));
  EXPECT_EQ(named.owner_session_id, "chat-1");
  EXPECT_TRUE(named.metadata.is_null());
}

TEST(CollabSessions, IdsInOneMillisecondTakeNumberedSuffixesAndNeverRepeat) {
  CollabFixture f;
  std::string base = "collab-session-" + std::to_string(kCollabTime);
  EXPECT_EQ(f.session(), base);
  EXPECT_EQ(f.session(), base + "-1");
  EXPECT_EQ(f.session(), base + "-2");
  // Past "-999" the next id is still one no session has.
  auto& sessions = store_list<CollabSessionRecord>(f.store);
  for (int n = 3; n <= 1001; ++n) sessions.push_back(CollabSessionRecord{.id = base + "-" + std::to_string(n)});
  std::string next = f.session();
  EXPECT_EQ(next, base + "-1002");
  // Members of different sessions share one id space.
  std::string a = f.member(base);
  std::string b = f.member(base + "-1");
  EXPECT_EQ(a, "collab-member-" + std::to_string(kCollabTime));
  EXPECT_EQ(b, a + "-1");
}

TEST(CollabSessions, StatusStampsCompletionOnce) {
  CollabFixture f;
  std::string id = f.session();
  struct Step {
    int64_t at;
    const char* status;
    std::optional<int64_t> completed;
  } steps[] = {{10, "Completed", std::nullopt},
               {20, "done", std::nullopt},
               {30, "archived", 30},
               {40, "active", 30},
               {50, "completed", 30}};
  for (const auto& step : steps) {
    ScopedCollabClock clock(step.at);
    auto session = collab_set_session_status(f.store, id, step.status);
    ASSERT_TRUE(session.ok());
    EXPECT_EQ(session->status, step.status);
    EXPECT_EQ(session->updated_at, step.at);
    EXPECT_EQ(session->completed_at, step.completed) << step.status;
  }
  EXPECT_EQ(collab_set_session_status(f.store, "nope", "active").error(), "协作会话不存在");
}

TEST(CollabSessions, CoordinatorIsKeptFoundOrAdded) {
  CollabFixture f;
  std::string other = f.session();
  std::string foreign = f.member(other);
  std::string id = f.session(Json{{"coordinatorMemberId", "ghost"}});
  EXPECT_EQ(collab_set_coordinator(f.store, Json{{"sessionId", id}, {"memberId", foreign}}).error(),
            "协作成员不存在或不属于该会话");
  EXPECT_EQ(collab_set_coordinator(f.store, Json{{"sessionId", id}}).error(), "缺少 memberId");

  auto first = collab_ensure_coordinator(f.store, id);
  ASSERT_TRUE(first.ok());
  EXPECT_TRUE(first->created);
  EXPECT_EQ(first->coordinator.display_name, "总监");
  EXPECT_EQ(first->coordinator.role_id, "leader");
  EXPECT_EQ(first->coordinator.source_kind, "team_coordinator");
  EXPECT_EQ(first->coordinator.capabilities,
            (std::vector<std::string>{"coordination", "task_dispatch", "progress_reporting", "user_entry"}));
  EXPECT_EQ(first->coordinator.metadata["systemRole"], "team_director");
  EXPECT_EQ(first->coordinator.metadata["pinnedFirst"], true);
  EXPECT_EQ(first->coordinator.metadata["agentCard"]["role"], "leader");
  EXPECT_EQ(first->session.coordinator_member_id, first->coordinator.id);

  int64_t stamped = first->session.updated_at;
  ScopedCollabClock later(kCollabTime + 5);
  auto second = collab_ensure_coordinator(f.store, id);
  ASSERT_TRUE(second.ok());
  EXPECT_FALSE(second->created);
  EXPECT_EQ(second->coordinator.id, first->coordinator.id);
  EXPECT_EQ(second->session.updated_at, stamped);

  // A member whose role is a director word becomes the coordinator.
  std::string team = f.session();
  f.member(team, Json{{"roleId", "writer"}});
  std::string director = f.member(team, Json{{"roleId", "  Director "}});
  auto found = collab_ensure_coordinator(f.store, team);
  ASSERT_TRUE(found.ok());
  EXPECT_FALSE(found->created);
  EXPECT_EQ(found->coordinator.id, director);
  EXPECT_EQ(collab_ensure_coordinator(f.store, "nope").error(), "协作会话不存在");
}

TEST(CollabSessions, SnapshotKeepsTheNewestMessagesAndOrdersTasks) {
  CollabFixture f;
  std::string id = f.session();
  std::string m = f.member(id);
  auto& messages = store_list<CollabMailboxMessageRecord>(f.store);
  for (int i = 0; i < 150; ++i) {
    messages.push_back(CollabMailboxMessageRecord{.id = "m" + std::to_string(i), .session_id = id, .created_at = i});
  }
  auto& tasks = store_list<CollabTaskRecord>(f.store);
  tasks.push_back(CollabTaskRecord{.id = "A", .session_id = id, .priority = 1, .created_at = 1});
  tasks.push_back(CollabTaskRecord{.id = "B", .session_id = id, .priority = 5, .created_at = 3});
  tasks.push_back(CollabTaskRecord{.id = "C", .session_id = id, .priority = 5, .created_at = 2});
  auto limited = collab_session_snapshot(f.store, id, 100, 0);
  ASSERT_TRUE(limited);
  ASSERT_EQ(limited->mailbox.size(), 100u);
  EXPECT_EQ(limited->mailbox.front().id, "m50");
  EXPECT_EQ(limited->mailbox.back().id, "m149");
  EXPECT_EQ(collab_session_snapshot(f.store, id, 0, std::nullopt)->mailbox.size(), 150u);
  ASSERT_EQ(limited->tasks.size(), 3u);
  EXPECT_EQ(limited->tasks[0].id, "C");
  EXPECT_EQ(limited->tasks[1].id, "B");
  EXPECT_EQ(limited->tasks[2].id, "A");
  EXPECT_EQ(limited->tasks[0].status, "todo");
  EXPECT_EQ(tasks[2].status, "");
  EXPECT_FALSE(collab_session_snapshot(f.store, "nope", 1, 1));

  Json empty = collab_session_snapshot_to_value(*collab_session_snapshot(f.store, f.session(), 100, 100));
  EXPECT_EQ(empty["members"], Json::array());
  EXPECT_EQ(empty["reports"], Json::array());
  EXPECT_EQ(empty["session"].size(), 13u);
}

TEST(CollabMembers, AddingFillsDefaultsAndCards) {
  CollabFixture f;
  std::string id = f.session();
  auto plain = collab_add_member(f.store, Json{{"sessionId", id}});
  ASSERT_TRUE(plain.ok());
  EXPECT_EQ(plain->display_name, "协作成员");
  EXPECT_EQ(plain->role_id, "executor");
  EXPECT_EQ(plain->source_kind, "internal_runtime");
  EXPECT_EQ(plain->backend, "zarvo-runtime");
  EXPECT_EQ(plain->adapter_kind, "internal");
  EXPECT_EQ(plain->status, "idle");
  EXPECT_EQ(plain->progress_interval_ms, 900000);
  EXPECT_EQ(plain->report_interval_seconds, 900);
  Json card = plain->metadata["agentCard"];
  EXPECT_EQ(card["specialties"], Json::array({"operations", "maintenance", "runtime_coordination"}));
  EXPECT_FALSE(card.contains("capabilities"));
  EXPECT_EQ(card["capacity"]["maxExecutorThreads"], 5);
  EXPECT_EQ(plain->metadata["memberTaskPlan"]["memberId"], plain->id);
  EXPECT_EQ(store_list<CollabSessionRecord>(f.store)[0].updated_at, kCollabTime);

  for (Json interval : {Json(0), Json(-5), Json(1500.5), Json("60000")}) {
    auto m = collab_add_member(f.store, Json{{"sessionId", id}, {"progressIntervalMs", interval}});
    EXPECT_EQ(m->progress_interval_ms, 900000) << interval.dump();
  }
  EXPECT_EQ(collab_add_member(f.store, Json{{"sessionId", id}, {"progressIntervalMs", 60000}})->progress_interval_ms,
            60000);

  auto adapter = collab_add_member(f.store, Json{{"sessionId", id}, {"adapterKind", "cli"}});
  EXPECT_EQ(adapter->source_kind, "cli");
  EXPECT_EQ(adapter->adapter_kind, "cli");

  auto reviewer =
      collab_add_member(f.store, Json{{"sessionId", id},
                                      {"roleId", " Reviewer "},
                                      {"capabilities", Json::array({" review ", "", 3})},
                                      {"advisorId", 42},
                                      {"sourceId", nullptr},
                                      {"goodAt", Json::array()},
                                      {"metadata", Json{{"agentCard", Json{{"goodAt", Json::array({"自带"})}}},
                                                        {"memberTaskPlan", Json{{"memberId", "old"}, {"extra", 1}}}}}});
  ASSERT_TRUE(reviewer.ok());
  EXPECT_EQ(reviewer->role_id, "Reviewer");
  EXPECT_EQ(reviewer->capabilities, std::vector<std::string>{"review"});
  Json rcard = reviewer->metadata["agentCard"];
  EXPECT_EQ(rcard["role"], "reviewer");
  EXPECT_EQ(rcard["roleId"], "Reviewer");
  EXPECT_EQ(rcard["preferredTasks"], Json::array({"review", "verification", "acceptance_check"}));
  EXPECT_EQ(rcard["goodAt"], Json::array({"自带"}));
  EXPECT_EQ(rcard["capabilities"], Json::array({"review"}));
  EXPECT_EQ(reviewer->metadata["advisorId"], 42);
  EXPECT_FALSE(reviewer->metadata.contains("sourceId"));
  EXPECT_EQ(reviewer->metadata["memberTaskPlan"]["memberId"], reviewer->id);
  EXPECT_EQ(reviewer->metadata["memberTaskPlan"]["extra"], 1);

  auto override_list = collab_add_member(f.store, Json{{"sessionId", id}, {"goodAt", Json::array({" 顶层 "})}});
  EXPECT_EQ(override_list->metadata["agentCard"]["goodAt"], Json::array({"顶层"}));

  EXPECT_EQ(collab_add_member(f.store, Json::object()).error(), "缺少 sessionId");
  EXPECT_EQ(collab_add_member(f.store, Json{{"sessionId", "nope"}}).error(), "协作会话不存在");
}

TEST(CollabMembers, CardRowsGoByKeyAndTextsByTheUntouchedId) {
  Json exact = role_capability_card("planner");
  Json capital = role_capability_card("Planner");
  EXPECT_EQ(exact["role"], "planner");
  EXPECT_EQ(capital["role"], "planner");
  EXPECT_EQ(capital["specialties"], exact["specialties"]);
  EXPECT_EQ(exact["persona"], builtin_role_definition("planner").system_prompt);
  EXPECT_EQ(capital["persona"], builtin_role_definition("ops-coordinator").system_prompt);
  EXPECT_EQ(role_capability_card("video-director")["preferredTasks"],
            Json::array({"video_generation", "timeline_planning"}));
  EXPECT_FALSE(exact.contains("roleId"));
}

TEST(CollabMembers, RenameAndShutdown) {
  CollabFixture f;
  std::string id = f.session();
  std::string writer = f.member(id, Json{{"roleId", "copywriter"}});
  auto renamed = collab_update_member_profile(
      f.store,
      Json{{"sessionId", id}, {"memberId", writer}, {"displayName", " "}, {"name", "小写"}, {"roleId", "reviewer"}});
  ASSERT_TRUE(renamed.ok());
  EXPECT_EQ(renamed->display_name, "小写");
  EXPECT_EQ(renamed->metadata["agentCard"]["displayName"], "小写");
  EXPECT_EQ(renamed->metadata["agentCard"]["roleId"], "reviewer");
  EXPECT_EQ(renamed->metadata["agentCard"]["role"], "copywriter");

  auto& bare = store_list<CollabMemberRecord>(f.store).emplace_back();
  bare.id = "bare";
  bare.session_id = id;
  bare.metadata = Json("not an object");
  auto shut = collab_set_member_status(f.store, Json{{"sessionId", id}, {"memberId", "bare"}, {"reason", " "}});
  ASSERT_TRUE(shut.ok());
  EXPECT_EQ(shut->status, "offline");
  EXPECT_FALSE(shut->last_error);
  EXPECT_EQ(shut->metadata, (Json{{"shutdown", Json{{"at", kCollabTime}, {"reason", nullptr}}}}));

  struct Case {
    Json payload;
    const char* error;
  } cases[] = {{Json{{"memberId", writer}}, "缺少 sessionId"},
               {Json{{"sessionId", id}}, "缺少 memberId"},
               {Json{{"sessionId", "nope"}, {"memberId", writer}}, "协作会话不存在"},
               {Json{{"sessionId", id}, {"memberId", "nope"}}, "协作成员不存在或不属于该会话"}};
  for (const auto& c : cases) {
    EXPECT_EQ(collab_update_member_profile(f.store, c.payload).error(), c.error);
    EXPECT_EQ(collab_set_member_status(f.store, c.payload).error(), c.error);
  }
}

}  // namespace
}  // namespace zarvo
