// A team through `zarvo --headless` and its daemon: a team session with its
// coordinator, a confirmed plan, the capacity limit, a dependency released by
// a report, a docket decided at the window but refused to a local caller,
// the report tick, and the store file with every collaboration list.
#include <gtest/gtest.h>

#include <set>

#include "app_state/app_store.h"
#include "json/json_parse.h"
#include "json/json_write.h"
#include "records/record.h"
#include "support/daemon_program.h"
#include "support/headless_session.h"
#include "support/raw_http_client.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

using testing::http_request;
using testing::raw_request;
using testing::reply_value;

struct TeamProgram : testing::DaemonProgram {
  TeamProgram() : testing::DaemonProgram(ZARVO_PROGRAM) {}
  int next_id = 1;

  Json ask(const std::string& channel, const Json& payload) { return zarvo.invoke(next_id++, channel, payload); }
  Json ok(const std::string& channel, const Json& payload) { return reply_value(ask(channel, payload)); }
  std::vector<std::string> collab_event_types() {
    std::vector<std::string> out;
    for (const auto& e : zarvo.events("runtime:event")) {
      std::string type = e.value("eventType", "");
      if (type.starts_with("runtime:collab-") || type == "runtime:review-docket-changed") out.push_back(type);
    }
    return out;
  }
};

TEST(TeamProgram, ATeamFromStartToFinish) {
  TeamProgram p;
  ASSERT_GT(p.port, 0);
  Json session = p.ok("team-runtime:create-session", Json{{"runtimeMode", "team"}, {"objective", "写作"}});
  ASSERT_TRUE(session["coordinatorMemberId"].is_string());
  EXPECT_EQ(p.collab_event_types(),
            (std::vector<std::string>{"runtime:collab-member-changed", "runtime:collab-session-changed"}));
  std::string s = session["id"];

  Json room =
      p.ok("team-runtime:guide-create", Json{{"userConfirmedTeamPlan", true},
                                             {"members", Json::array({Json{{"name", "甲"}}, Json{{"name", "乙"}}})}});
  Json snapshot = p.ok("team-runtime:get-session", Json{{"sessionId", room["sessionId"]}});
  std::set<std::string> roles;
  for (const auto& member : snapshot["members"]) roles.insert(member["roleId"]);
  EXPECT_TRUE(roles.contains("member-1") && roles.contains("member-2"));

  std::string m = p.ok("team-runtime:add-member", Json{{"sessionId", s}, {"displayName", "小王"}})["id"];
  std::vector<std::string> running;
  for (int i = 0; i < 5; ++i) {
    running.push_back(
        p.ok("team-runtime:create-task", Json{{"sessionId", s}, {"memberId", m}, {"status", "running"}})["id"]);
  }
  Json full = p.ask("team-runtime:create-task", Json{{"sessionId", s}, {"memberId", m}, {"status", "running"}});
  EXPECT_EQ(full.value("ok", true), false);
  EXPECT_NE(full.dump().find("成员 小王 的后台执行线程已满：5/5"), std::string::npos) << full.dump();

  std::string dependant =
      p.ok("team-runtime:create-task", Json{{"sessionId", s}, {"dependsOnTaskIds", Json::array({running[0]})}})["id"];
  p.ok("team-runtime:submit-report",
       Json{{"sessionId", s}, {"memberId", m}, {"taskId", running[0]}, {"status", "completed"}});
  std::string dependant_status;
  for (const auto& task : p.ok("team-runtime:list-tasks", Json{{"sessionId", s}})) {
    if (task["id"] == dependant) dependant_status = task["status"];
  }
  EXPECT_EQ(dependant_status, "ready");

  // A docket: the daemon's caller cannot decide it, the window can.
  std::string docket = p.ok("review:dockets:create", Json{{"taskId", dependant}, {"summary", "请批准"}})["id"];
  auto refused =
      raw_request(p.port, http_request("POST", "/api/ipc/invoke",
                                       json_compact_text(
                                           Json{{"channel", "review:dockets:decide"},
                                                {"payload", Json{{"docketId", docket}, {"decision", "approve"}}}}),
                                       {{"Authorization", "Bearer " + p.token()}}));
  EXPECT_NE(refused.body.find("审批只能由用户在应用窗口中处理"), std::string::npos) << refused.body;
  EXPECT_EQ(p.ok("review:dockets:get", Json{{"docketId", docket}})["status"], "pending");
  EXPECT_EQ(p.ok("runtime:list-approvals", Json::object())["pendingCount"], 1);
  p.ok("review:dockets:decide", Json{{"docketId", docket}, {"decision", "approve"}});
  EXPECT_EQ(p.ok("review:dockets:get", Json{{"docketId", docket}})["status"], "approved");
  Json approvals = p.ok("runtime:list-approvals", Json::object());
  EXPECT_EQ(approvals["pendingCount"], 0);
  EXPECT_EQ(approvals["recent"][0]["approvalId"], docket);
  for (const auto& task : p.ok("team-runtime:list-tasks", Json{{"sessionId", s}})) {
    if (task["id"] == dependant) {
      EXPECT_EQ(task["status"], "running");
    }
  }

  // A silent working member: one request and one stale report, then none.
  std::string quiet = p.ok("team-runtime:create-session", Json::object())["id"];
  p.ok("team-runtime:add-member", Json{{"sessionId", quiet}, {"status", "working"}});
  Json first = p.ok("team-runtime:tick-reports", Json{{"sessionId", quiet}});
  EXPECT_EQ(first["requestedReportCount"], 1);
  EXPECT_EQ(first["staleReportCount"], 1);
  Json second = p.ok("team-runtime:tick-reports", Json{{"sessionId", quiet}});
  EXPECT_EQ(second["requestedReportCount"], 0);

  EXPECT_EQ(p.zarvo.finish(), 0);
  std::string text = testing::read_file(p.env.app_data() / "zarvo-state.json");
  auto stored = parse_bounded_json(text);
  ASSERT_TRUE(stored.ok());
  for (const char* key : {"collabSessions", "collabMembers", "collabTasks", "collabMailboxMessages",
                          "collabProgressReports", "reviewDockets", "reviewDecisions"}) {
    ASSERT_TRUE((*stored)[key].is_array()) << key;
    EXPECT_FALSE((*stored)[key].empty()) << key;
  }
  // Declared order: a member's "id" and "sessionId" come before its "createdAt".
  size_t members = text.find("\"collabMembers\"");
  size_t id = text.find("\"id\"", members);
  size_t session_id = text.find("\"sessionId\"", members);
  size_t created = text.find("\"createdAt\"", members);
  EXPECT_TRUE(id < session_id && session_id < created);
  EXPECT_EQ((*stored)["collabMembers"][0].size(), 24u);
}

// A task under review moves on only by its docket's decision: the window's
// own update, completion, team tool, team MCP tool and report, and the
// daemon's update, all answer the transition error and leave the task
// waiting and the docket pending.
TEST(TeamProgram, ATaskUnderReviewMovesOnlyByItsDocket) {
  TeamProgram p;
  ASSERT_GT(p.port, 0);
  std::string s = p.ok("team-runtime:create-session", Json{{"runtimeMode", "team"}})["id"];
  std::string m = p.ok("team-runtime:add-member", Json{{"sessionId", s}, {"displayName", "小李"}})["id"];
  std::string t =
      p.ok("team-runtime:create-task", Json{{"sessionId", s}, {"memberId", m}, {"status", "running"}})["id"];
  std::string docket = p.ok("team-runtime:create-review-docket", Json{{"taskId", t}, {"summary", "请验收"}})["id"];
  auto task_status = [&] {
    for (const Json& task : p.ok("team-runtime:list-tasks", Json{{"sessionId", s}}))
      if (task["id"] == t) return task.value("status", "");
    return std::string("(none)");
  };
  auto docket_status = [&] {
    Json listed = p.ok("team-runtime:list-review-dockets", Json::object());
    const Json items = listed.is_array() ? listed : listed.value("items", listed.value("dockets", Json::array()));
    for (const Json& d : items)
      if (d["id"] == docket) return d.value("status", "");
    return std::string("(none)");
  };
  ASSERT_EQ(task_status(), "waiting_for_review");
  const std::string refusal = "非法任务状态变更：waiting_for_review -> completed";
  const std::vector<std::pair<std::string, Json>> paths = {
      {"team-runtime:update-task", Json{{"taskId", t}, {"status", "completed"}}},
      {"team-runtime:complete-task", Json{{"taskId", t}, {"summary", "做完了"}}},
      {"team-runtime:execute-tool",
       Json{{"action", "team.task.update"}, {"payload", {{"taskId", t}, {"status", "completed"}}}}},
      {"team-runtime:execute-mcp-tool",
       Json{{"toolName", "team_update_work_item"}, {"arguments", {{"taskId", t}, {"status", "completed"}}}}},
      {"team-runtime:submit-report", Json{{"sessionId", s}, {"memberId", m}, {"taskId", t}, {"status", "completed"}}},
  };
  for (const auto& [channel, payload] : paths) {
    Json answer = p.ask(channel, payload);
    EXPECT_NE(answer.dump().find(refusal), std::string::npos) << channel << " " << answer.dump();
  }
  Json outside = testing::daemon_invoke(p.port, p.token(), "team-runtime:update-task",
                                        Json{{"taskId", t}, {"status", "completed"}});
  EXPECT_NE(outside.dump().find(refusal), std::string::npos) << outside.dump();
  EXPECT_EQ(task_status(), "waiting_for_review");
  EXPECT_EQ(docket_status(), "pending");

  p.ok("team-runtime:decide-review-docket", Json{{"docketId", docket}, {"decision", "approved"}});
  EXPECT_EQ(docket_status(), "approved");
  EXPECT_EQ(task_status(), "running");
  // Decided, the task moves as any other.
  EXPECT_EQ(p.ok("team-runtime:complete-task", Json{{"taskId", t}})["status"], "completed");
  ASSERT_EQ(p.zarvo.finish(), 0);
}

}  // namespace
}  // namespace zarvo
