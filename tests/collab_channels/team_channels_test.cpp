// The collaboration channels through the dispatcher: the frame's events and
// saves, aliases, refusals that change nothing, and racing claims.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>

#include "app_state/store_save.h"
#include "commands/dispatch.h"
#include "json/json_parse.h"
#include "collab_channels/team_home.h"

namespace zarvo {
namespace {

struct Team : testing::TeamHome {
  // The collaboration events, in order: their types and envelopes.
  std::vector<Json> events() { return runtime_events("runtime:collab-"); }
  Json stored() {
    EXPECT_TRUE(wait_for_store_writer(*state, std::chrono::seconds(30)));
    std::ifstream in(state->store_path);
    std::string text((std::istreambuf_iterator<char>(in)), {});
    auto parsed = parse_bounded_json(text);
    return parsed.ok() ? *parsed : Json();
  }
};

TEST(TeamChannels, TeamSessionGetsItsCoordinatorMemberEventFirst) {
  Team t;
  Json session = t.ok("team-runtime:create-session", Json{{"runtimeMode", " Team "}, {"ownerSessionId", "chat-1"}});
  ASSERT_TRUE(session["coordinatorMemberId"].is_string());
  auto events = t.events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0]["eventType"], "runtime:collab-member-changed");
  EXPECT_TRUE(events[0]["sessionId"].is_null());
  EXPECT_EQ(events[0]["payload"]["member"]["id"], session["coordinatorMemberId"]);
  EXPECT_EQ(events[1]["eventType"], "runtime:collab-session-changed");
  EXPECT_EQ(events[1]["sessionId"], "chat-1");
  EXPECT_EQ(events[1]["payload"]["session"], session);
  // No chat-view events come of them.
  EXPECT_TRUE(t.sink->named("chat:stream").empty());

  t.sink->clear();
  Json workbench = t.ok("collab:sessions:create", Json{{"source", "TEAM-WORKBENCH"}});
  EXPECT_TRUE(workbench["coordinatorMemberId"].is_string());
  t.sink->clear();
  Json plain = t.ok("team-runtime:create-session", Json{{"runtimeMode", "default"}});
  EXPECT_TRUE(plain["coordinatorMemberId"].is_null());
  ASSERT_EQ(t.events().size(), 1u);
  EXPECT_TRUE(t.events()[0]["sessionId"].is_null());

  Json listed = t.ok("team-runtime:list-sessions", Json::array());
  EXPECT_EQ(listed.size(), 3u);
  Json snapshot = t.ok("collab:sessions:get", Json{{"sessionId", session["id"]}, {"mailboxLimit", 0}});
  EXPECT_EQ(snapshot["members"].size(), 1u);
  EXPECT_EQ(t.call("team-runtime:get-session", Json{{"sessionId", "nope"}}).error(), "协作会话不存在");
}

TEST(TeamChannels, RefusalsChangeNothingAndSendNothing) {
  Team t;
  Json session = t.ok("team-runtime:create-session", Json::object());
  std::string id = session["id"];
  t.sink->clear();
  struct Case {
    const char* channel;
    Json payload;
    const char* error;
  } cases[] = {
      {"team-runtime:pause-session", Json{{"sessionId", "  "}}, "缺少 sessionId"},
      {"team-runtime:pause-session", Json{{"sessionId", 42}}, "缺少 sessionId"},
      {"team-runtime:list-tasks", Json::array(), "缺少 sessionId"},
      {"team-runtime:pause-session", Json{{"sessionId", "nope"}}, "协作会话不存在"},
      {"team-runtime:request-report", Json::array(), "request report payload must be an object"},
      {"team-runtime:retry-task", Json{{"taskId", "nope"}}, "协作任务不存在"},
      {"team-runtime:add-member", Json{{"sessionId", "nope"}}, "协作会话不存在"},
  };
  for (const auto& c : cases) EXPECT_EQ(t.call(c.channel, c.payload).error(), c.error) << c.channel;
  EXPECT_TRUE(t.events().empty());
  EXPECT_EQ(t.call("Team-runtime:create-session", Json::object()).ok(), false);
}

TEST(TeamChannels, DeepOrHugePayloadsAreRefusedBeforeAnyChange) {
  Team t;
  std::string id = t.ok("team-runtime:create-session", Json::object())["id"];
  Json deep = Json::object();
  for (int i = 0; i < 124; ++i) deep = Json{{"d", deep}};
  Json huge = Json{{"blob", std::string((1 << 20) + 1, 'x')}};
  for (const Json& metadata : {deep, huge}) {
    auto r = t.call("team-runtime:add-member", Json{{"sessionId", id}, {"metadata", metadata}});
    EXPECT_EQ(r.error(), "协作数据过深或过大");
  }
  Json members = t.ok("team-runtime:list-members", Json{{"sessionId", " " + id + " "}});
  EXPECT_TRUE(members.empty());
  // A change after the refusals still saves.
  t.ok("team-runtime:add-member", Json{{"sessionId", id}});
  EXPECT_EQ(t.stored()["collabMembers"].size(), 1u);
}

TEST(TeamChannels, TasksMailboxAndReports) {
  Team t;
  std::string s = t.ok("team-runtime:create-session", Json::object())["id"];
  std::string m = t.ok("collab:members:add", Json{{"sessionId", s}, {"displayName", "甲"}})["id"];
  std::string first =
      t.ok("team-runtime:create-task", Json{{"sessionId", s}, {"memberId", m}, {"status", "running"}})["id"];
  std::string dependant =
      t.ok("collab:tasks:create", Json{{"sessionId", s}, {"dependsOnTaskIds", Json::array({first})}})["id"];
  t.sink->clear();
  Json completed = t.ok("team-runtime:complete-task", Json{{"taskId", first}, {"summary", "好了"}});
  EXPECT_EQ(completed["status"], "completed");
  auto events = t.events();
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]["payload"]["transition"], "complete");
  EXPECT_EQ(events[0]["payload"]["collabSessionId"], s);

  t.sink->clear();
  t.ok("team-runtime:submit-report",
       Json{{"sessionId", s}, {"memberId", m}, {"taskId", first}, {"status", "completed"}});
  ASSERT_EQ(t.events().size(), 1u);
  EXPECT_EQ(t.events()[0]["eventType"], "runtime:collab-report-submitted");
  Json tasks = t.ok("team-runtime:list-tasks", Json{{"sessionId", s}});
  bool ready = false;
  for (const auto& task : tasks) ready |= task["id"] == dependant && task["status"] == "ready";
  EXPECT_TRUE(ready);

  t.ok("collab:mailbox:post", Json{{"sessionId", s}, {"toMemberId", m}, {"body", "你好"}});
  t.sink->clear();
  Json read = t.ok("team-runtime:read-mailbox", Json{{"sessionId", s}});
  ASSERT_EQ(read.size(), 1u);
  EXPECT_TRUE(read[0]["readAt"].is_null());
  EXPECT_TRUE(t.events().empty());
  EXPECT_TRUE(t.ok("team-runtime:list-messages", Json{{"sessionId", s}, {"unreadOnly", true}}).empty());
  EXPECT_EQ(t.ok("team-runtime:list-messages", Json{{"sessionId", s}, {"unreadOnly", "true"}, {"limit", 0}}).size(),
            1u);
  Json stored = t.stored();
  EXPECT_FALSE(stored["collabMailboxMessages"][0]["readAt"].is_null());
  // Every list, every key in declared order.
  for (const char* key : {"collabSessions", "collabMembers", "collabTasks", "collabMailboxMessages",
                          "collabProgressReports", "reviewDockets", "reviewDecisions"}) {
    EXPECT_TRUE(stored[key].is_array()) << key;
  }
  std::ifstream in(t.state->store_path);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  size_t task_at = text.find("\"collabTasks\"");
  ASSERT_NE(task_at, std::string::npos);
  size_t id_at = text.find("\"id\"", task_at);
  size_t session_at = text.find("\"sessionId\"", task_at);
  size_t completed_at = text.find("\"completedAt\"", task_at);
  EXPECT_LT(id_at, session_at);
  EXPECT_LT(session_at, completed_at);
}

TEST(TeamChannels, SixteenClaimsOfOneTaskOneWins) {
  Team t;
  std::string s = t.ok("team-runtime:create-session", Json::object())["id"];
  std::vector<std::string> members;
  for (int i = 0; i < 16; ++i) members.push_back(t.ok("team-runtime:add-member", Json{{"sessionId", s}})["id"]);
  std::string task = t.ok("team-runtime:create-task", Json{{"sessionId", s}})["id"];
  t.sink->clear();
  std::atomic<int> won{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < 16; ++i) {
    threads.emplace_back([&, i] {
      if (t.call("team-runtime:claim-task", Json{{"taskId", task}, {"memberId", members[i]}}).ok()) ++won;
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(won.load(), 1);
  EXPECT_EQ(t.events().size(), 1u);
  Json stored = t.stored();
  int claimed = 0;
  for (const auto& record : stored["collabTasks"]) claimed += record["status"] == "claimed";
  EXPECT_EQ(claimed, 1);
}

}  // namespace
}  // namespace zarvo

namespace zarvo {
namespace {

TEST(TeamGuide, ConfirmedPlanOpensARoom) {
  Team t;
  EXPECT_TRUE(t.call("team-runtime:guide-create", Json{{"userConfirmedTeamPlan", "true"}})
                  .error()
                  .starts_with("TEAM_PLAN_CONFIRMATION_REQUIRED"));
  EXPECT_FALSE(t.call("team-runtime:guide-create", Json{{"userConfirmedTeamPlan", 1}}).ok());
  Json plan = {{"userConfirmedTeamPlan", false},
               {"metadata", Json{{"userConfirmedTeamPlan", true}, {"source", "x"}}},
               {"summary", "写一篇笔记"},
               {"autoOpen", "false"},
               {"members",
                Json::array({Json{{"roleId", "skipped"}}, Json{{"name", "甲"}, {"roleId", "writer"}},
                             Json{{"displayName", "乙"}}, Json{{"displayName", "丙"}, {"roleId", "writer"}}})},
               {"tasks", Json::array({Json{{"title", "起草"}, {"roleId", "writer"}}, Json{{"memberName", "乙"}},
                                      Json{{"memberRoleId", "nobody"}, {"memberName", "乙"}}, 7})}};
  Json answer = t.ok("team-runtime:guide-create", plan);
  EXPECT_EQ(answer["memberCount"], 3);
  EXPECT_EQ(answer["taskCount"], 4);
  EXPECT_EQ(answer["unassignedTaskCount"], 2);
  EXPECT_EQ(answer["route"],
            (Json{{"view", "torvane"}, {"torvaneAction", "open-team"}, {"teamSessionId", answer["sessionId"]}}));
  Json snapshot = t.ok("team-runtime:get-session", Json{{"sessionId", answer["sessionId"]}});
  EXPECT_EQ(snapshot["session"]["metadata"]["source"], "team_guide");
  EXPECT_EQ(snapshot["session"]["metadata"]["autoOpen"], true);
  EXPECT_EQ(snapshot["session"]["source"], "team-guide");
  std::map<std::string, std::string> role_of;
  for (const auto& member : snapshot["members"]) role_of[member["displayName"]] = member["roleId"];
  EXPECT_EQ(role_of["乙"], "member-3");
  std::string later_writer;
  for (const auto& member : snapshot["members"]) {
    if (member["displayName"] == "丙") later_writer = member["id"];
  }
  bool drafted = false;
  for (const auto& task : snapshot["tasks"]) drafted |= task["title"] == "起草" && task["memberId"] == later_writer;
  EXPECT_TRUE(drafted);
  auto events = t.events();
  ASSERT_EQ(events.size(), 1u + 3u + 4u + 1u);
  EXPECT_EQ(events.front()["payload"]["member"]["roleId"], "leader");
  EXPECT_EQ(events.back()["eventType"], "runtime:collab-session-changed");
  EXPECT_TRUE(events.back()["sessionId"].is_null());
}

TEST(TeamGuide, AFailingTaskLeavesNothingBehind) {
  Team t;
  t.ok("team-runtime:create-session", Json::object());
  t.sink->clear();
  Json plan = {{"userConfirmedTeamPlan", true},
               {"members", Json::array({Json{{"name", "甲"}}})},
               {"tasks",
                Json::array({Json::object(), Json::object(), Json{{"dependsOnTaskIds", Json::array({"ghost"})}}})}};
  EXPECT_EQ(t.call("team-runtime:guide-create", plan).error(), "协作任务不存在或不属于该会话");
  EXPECT_EQ(t.ok("team-runtime:list-sessions", Json::object()).size(), 1u);
  EXPECT_TRUE(t.events().empty());
  t.ok("team-runtime:create-session", Json::object());
  Json stored = t.stored();
  EXPECT_EQ(stored["collabSessions"].size(), 2u);
  EXPECT_TRUE(stored["collabMembers"].empty());
  EXPECT_TRUE(stored["collabTasks"].empty());
}

}  // namespace
}  // namespace zarvo

namespace zarvo {
namespace {

TEST(TeamTools, ListsContractAndStandIns) {
  Team t;
  Json tools = t.ok("team-runtime:list-tools", Json::object());
  ASSERT_EQ(tools.size(), 16u);
  EXPECT_EQ(tools[0], (Json{{"name", "team.session.create"},
                            {"description", "Create a Vuvadizar collaboration project for internal runtime members."},
                            {"mutating", true}}));
  EXPECT_EQ(tools[15]["name"], "team.blocker.raise");
  EXPECT_EQ(t.ok("team-runtime:list-tools", Json::array()), tools);
  Json contract = t.ok("team-runtime:mcp-contract", Json::object());
  EXPECT_EQ(contract["serverName"], "zarvo-team");
  EXPECT_EQ(contract["tools"].size(), 12u);
  EXPECT_EQ(contract["toolsListResponse"]["tools"][0].size(), 3u);
  EXPECT_EQ(t.call("team-runtime:execute-tool", Json{{"action", "  "}}).error(), "缺少 action");
  EXPECT_EQ(t.call("team-runtime:execute-tool", Json{{"action", " team.task.list "}, {"payload", nullptr}}).error(),
            "缺少 sessionId");
  EXPECT_EQ(t.call("team-runtime:execute-tool", Json{{"action", "team.tasks.list"}}).error(),
            "unsupported team tool action: team.tasks.list");
  // Without "payload" the whole request is the tool's input; the team MCP
  // server runs the same tools.
  Json created = t.ok("team-runtime:execute-tool", Json{{"action", "team.session.create"}, {"objective", "发布计划"}});
  const std::string session_id = created["id"];
  EXPECT_TRUE(created["coordinatorMemberId"].is_string());
  Json members = t.ok("team-runtime:execute-mcp-tool",
                      Json{{"toolName", "team_list_members"}, {"arguments", Json{{"sessionId", session_id}}}});
  ASSERT_EQ(members.size(), 1u);
  EXPECT_EQ(members[0]["id"], created["coordinatorMemberId"]);
  Json listed = t.ok("team-runtime:execute-tool", Json{{"action", "team.session.list"}, {"payload", 7}});
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["id"], session_id);
  EXPECT_EQ(t.call("team-runtime:execute-mcp-tool", Json::object()).error(), "缺少 toolName");
  EXPECT_EQ(t.call("team-runtime:execute-mcp-tool", Json{{"toolName", "team_list_members"}, {"arguments", "x"}}).error(),
            "MCP tool arguments must be a JSON object");
  Json backends = t.ok("team-runtime:list-agent-backends", Json::object());
  ASSERT_EQ(backends.size(), 1u);
  EXPECT_EQ(backends[0]["label"], "Zarvo Internal Runtime");
  EXPECT_EQ(backends[0]["desiredCurrentConfig"]["desired"], Json::object());
}

TEST(RuntimeQueries, RuntimeStateResumeAndApprovals) {
  Team t;
  Json state = t.ok("chat:get-runtime-state", Json{{"sessionId", "s1"}});
  EXPECT_EQ(state["sessionId"], "");
  EXPECT_EQ(state["isProcessing"], false);
  EXPECT_FALSE(state.contains("error"));
  EXPECT_EQ(t.ok("chat:get-runtime-state", Json(" s1 "))["sessionId"], "s1");
  EXPECT_EQ(t.ok("runtime:resume", Json::object()), (Json{{"success", true}, {"sessionId", ""}}));
  t.ok("review:dockets:create", Json{{"summary", "看看"}});
  Json approvals = t.ok("runtime:list-approvals", Json::object());
  EXPECT_EQ(approvals["pendingCount"], 1);
  EXPECT_EQ(approvals["pending"][0]["sourceKind"], "review_docket");
}

}  // namespace
}  // namespace zarvo
