// The team tools over a store's collaboration lists: exact names, the checks
// before any operation, each tool's own steps and the operations' errors
// passed on unchanged.
#include "subagents/team_tools.h"

#include <gtest/gtest.h>

#include <string>

#include "collab/collab_fixture.h"
#include "collab/collab_tasks.h"

namespace zarvo {
namespace {

struct TeamTools : ::testing::Test {
  test::CollabFixture fx;

  Json ok(const std::string& action, const Json& input) {
    auto result = execute_team_tool(fx.store, action, input);
    EXPECT_TRUE(result.ok()) << action << ": " << (result.ok() ? "" : result.error());
    return result.ok() ? *result : Json();
  }
  std::string error(const std::string& action, const Json& input) {
    auto result = execute_team_tool(fx.store, action, input);
    EXPECT_FALSE(result.ok()) << action;
    return result.ok() ? "" : result.error();
  }
};

TEST_F(TeamTools, NamesAreComparedWhole) {
  for (const char* name : {"team.session.List", "team.session.list ", " team.session.list", "team.sessions.list", "",
                           "team.session", "TEAM.SESSION.LIST"}) {
    EXPECT_EQ(error(name, Json::object()), std::string("unsupported team tool action: ") + name);
  }
  const char* names[] = {"team.session.create", "team.session.get",    "team.session.list",    "team.members.list",
                         "team.member.spawn",   "team.member.match",   "team.member.rename",   "team.member.shutdown",
                         "team.message.send",   "team.message.read",   "team.message.history", "team.mailbox.cleanup",
                         "team.task.create",    "team.task.update",    "team.task.move",       "team.task.list",
                         "team.report.submit",  "team.report.request", "team.report.list",     "team.artifact.attach",
                         "team.blocker.raise"};
  static_assert(std::size(names) == kTeamToolCount);
  for (const char* name : names) EXPECT_TRUE(is_team_tool_name(name)) << name;
}

TEST_F(TeamTools, ChecksBeforeAnyOperationChangeNothing) {
  struct Case {
    const char* tool;
    Json input;
    std::string error;
  };
  const Case cases[] = {
      {"team.session.get", Json{{"sessionId", "   "}}, "缺少 sessionId"},
      {"team.members.list", Json::object(), "缺少 sessionId"},
      {"team.task.list", nullptr, "缺少 sessionId"},
      {"team.report.list", Json{{"sessionId", 5}}, "缺少 sessionId"},
      {"team.message.history", Json::array(), "缺少 sessionId"},
      {"team.mailbox.cleanup", Json::object(), "缺少 sessionId"},
      {"team.task.move", Json{{"status", "done"}}, "缺少 taskId"},
      {"team.task.move", Json{{"taskId", "t"}, {"status", " "}}, "缺少 status"},
      {"team.blocker.raise", Json::array({1}), "blocker payload must be an object"},
      {"team.report.request", "text", "request report payload must be an object"},
      {"team.member.spawn", Json{{"sessionId", "collab-session-none"}}, "协作会话不存在"},
      {"team.task.update", Json{{"taskId", "collab-task-none"}}, "协作任务不存在"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(error(c.tool, c.input), c.error) << c.tool;
  }
  EXPECT_TRUE(fx.store.collab_sessions.empty());
  EXPECT_TRUE(fx.store.collab_members.empty());
}

TEST_F(TeamTools, UnknownSessionsReadAsEmpty) {
  const Json unknown = {{"sessionId", "collab-session-none"}};
  EXPECT_TRUE(ok("team.session.get", unknown).is_null());
  for (const char* tool : {"team.members.list", "team.task.list", "team.report.list", "team.message.history"})
    EXPECT_EQ(ok(tool, unknown), Json::array()) << tool;
  EXPECT_EQ(ok("team.mailbox.cleanup", unknown), (Json{{"removed", 0}}));
  EXPECT_EQ(ok("team.session.list", nullptr), Json::array());
}

TEST_F(TeamTools, SessionCreateGetAndList) {
  Json created = ok("team.session.create", Json{{"objective", "写一份周报"}});
  ASSERT_TRUE(created.is_object());
  const std::string session_id = created["id"];
  ASSERT_TRUE(created["coordinatorMemberId"].is_string());
  Json members = ok("team.members.list", Json{{"sessionId", " " + session_id + " "}});
  ASSERT_EQ(members.size(), 1u);
  EXPECT_EQ(members[0]["id"], created["coordinatorMemberId"]);

  Json snapshot = ok("team.session.get", Json{{"sessionId", session_id}});
  EXPECT_EQ(snapshot["session"]["id"], session_id);
  EXPECT_EQ(snapshot["members"].size(), 1u);
  for (const char* key : {"tasks", "mailbox", "reports"}) EXPECT_TRUE(snapshot[key].is_array()) << key;

  fx.store.collab_sessions[0].updated_at = 1;
  Json second = ok("team.session.create", Json{{"title", "第二"}});
  for (const Json& payload : {Json(nullptr), Json(3), Json::object()}) {
    Json listed = ok("team.session.list", payload);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0]["id"], second["id"]);
    EXPECT_EQ(listed[1]["id"], session_id);
  }
}

TEST_F(TeamTools, TaskMovePassesOnlyTheStatus) {
  const std::string session_id = fx.session();
  const std::string member_id = fx.member(session_id);
  Json task = ok("team.task.create", Json{{"sessionId", session_id}, {"title", "原题"}});
  EXPECT_EQ(task["status"], "todo");
  Json moved = ok("team.task.move",
                  Json{{"taskId", task["id"]}, {"status", " running "}, {"title", "改题"}, {"memberId", member_id}});
  EXPECT_EQ(moved["status"], "running");
  EXPECT_EQ(moved["title"], "原题");
  EXPECT_EQ(moved["memberId"], task["memberId"]);
  Json listed = ok("team.task.list", Json{{"sessionId", session_id}});
  ASSERT_EQ(listed.size(), 1u);
  EXPECT_EQ(listed[0]["status"], "running");
  EXPECT_EQ(error("team.task.move", Json{{"taskId", task["id"]}, {"status", "todo"}}),
            "非法任务状态变更：running -> todo");
}

TEST_F(TeamTools, BlockerRaiseFillsOnlyAbsentKeys) {
  const std::string session_id = fx.session();
  const std::string member_id = fx.member(session_id);
  const Json base = {{"sessionId", session_id}, {"memberId", member_id}};
  struct Case {
    const char* name;
    Json extra;
    std::string status;
    std::string summary;
    Json blockers;
  };
  const Case cases[] = {
      {"blocker text", {{"blocker", " 缺少素材 "}}, "blocked", "缺少素材", Json{"缺少素材"}},
      {"summary only", {{"summary", "等待审批"}}, "blocked", "等待审批", Json{"等待审批"}},
      {"blank blocker", {{"blocker", "  "}}, "blocked", kDefaultBlockerText, Json{kDefaultBlockerText}},
      {"status kept", {{"status", "running"}, {"blocker", "卡住"}}, "running", "卡住", Json{"卡住"}},
      {"blockers kept", {{"blocker", "b"}, {"blockers", Json{"x", "y"}}}, "blocked", "b", Json{"x", "y"}},
  };
  for (const Case& c : cases) {
    Json input = base;
    input.update(c.extra);
    Json report = ok("team.blocker.raise", input);
    EXPECT_EQ(report["status"], c.status) << c.name;
    EXPECT_EQ(report["reportType"], "blocker") << c.name;
    EXPECT_EQ(report["summary"], c.summary) << c.name;
    EXPECT_EQ(report["blockers"], c.blockers) << c.name;
  }
  Json reports = ok("team.report.list", Json{{"sessionId", session_id}, {"limit", 2}});
  EXPECT_EQ(reports.size(), 2u);
  for (const Json& limit : {Json(0), Json(-1), Json(1.5), Json("2")})
    EXPECT_EQ(ok("team.report.list", Json{{"sessionId", session_id}, {"limit", limit}}).size(), 5u) << limit;
}

TEST_F(TeamTools, MessagesHistoryReadAndCleanup) {
  const std::string session_id = fx.session();
  const std::string member_id = fx.member(session_id);
  Json sent = ok("team.message.send", Json{{"sessionId", session_id}, {"toMemberId", member_id}, {"body", "你好"}});
  EXPECT_EQ(sent["status"], "unread");
  Json request = ok("team.report.request", Json{{"sessionId", session_id}, {"toMemberId", member_id}});
  EXPECT_EQ(request["kind"], "report_request");

  Json history = ok("team.message.history", Json{{"sessionId", session_id}, {"limit", -3}});
  ASSERT_EQ(history.size(), 2u);
  EXPECT_EQ(ok("team.message.history", Json{{"sessionId", session_id}, {"limit", 1}}).size(), 1u);
  for (const auto& message : fx.store.collab_mailbox_messages) EXPECT_EQ(message.status, "unread");

  Json read = ok("team.message.read", Json{{"sessionId", session_id}, {"memberId", member_id}});
  EXPECT_EQ(read.size(), 2u);
  EXPECT_EQ(ok("team.message.read", Json{{"sessionId", session_id}, {"memberId", member_id}}), Json::array());
  for (const Json& keep : {Json(nullptr), Json(-1), Json(2.5), Json(0)})
    EXPECT_EQ(ok("team.mailbox.cleanup", Json{{"sessionId", session_id}, {"keepLatestRead", keep}}),
              (Json{{"removed", 0}}));
}

TEST_F(TeamTools, MembersThroughTheirOperations) {
  const std::string session_id = fx.session();
  Json spawned = ok("team.member.spawn", Json{{"sessionId", session_id}, {"name", "写手"}, {"roleId", "writer"}});
  EXPECT_EQ(spawned["displayName"], "写手");
  Json renamed =
      ok("team.member.rename", Json{{"sessionId", session_id}, {"memberId", spawned["id"]}, {"displayName", "主笔"}});
  EXPECT_EQ(renamed["displayName"], "主笔");
  Json down = ok("team.member.shutdown", Json{{"sessionId", session_id}, {"memberId", spawned["id"]}});
  EXPECT_EQ(down["status"], "offline");
  Json ranking = ok("team.member.match", Json{{"sessionId", session_id}, {"objective", "写作"}});
  EXPECT_TRUE(ranking.is_object());
  EXPECT_EQ(error("team.member.rename", Json{{"sessionId", session_id}, {"memberId", "collab-member-none"}}),
            "协作成员不存在或不属于该会话");

  Json task = ok("team.task.create", Json{{"sessionId", session_id}});
  Json attached = ok("team.artifact.attach", Json{{"sessionId", session_id},
                                                  {"taskId", task["id"]},
                                                  {"memberId", spawned["id"]},
                                                  {"artifactIds", Json{"a-1"}}});
  EXPECT_EQ(attached["reportType"], "artifact");
  EXPECT_EQ(error("team.artifact.attach",
                  Json{{"sessionId", session_id}, {"taskId", task["id"]}, {"memberId", spawned["id"]}}),
            "缺少 artifact 或 artifactIds");
}

}  // namespace
}  // namespace zarvo
