// The three team listings a person reads most ("team-runtime:list-tasks",
// "team-runtime:get-session" and "review:dockets:list", with their aliases)
// pinned byte for byte on a fixed store: their order (priority, creation,
// pending first, stable ties), the defaults a task shows, the limits and
// filters, escapes and free JSON members. However an answer is built, its
// compact and pretty texts and the tree it stands for stay these.
#include <gtest/gtest.h>

#include <string>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "commands/dispatch.h"
#include "json/json_parse.h"
#include "json/json_prewritten.h"
#include "collab_channels/team_home.h"
#include "collab_channels/team_listings_pinned.h"

namespace zarvo {
namespace {

constexpr const char* kSession = "collab-session-pin";
constexpr const char* kOther = "collab-session-other";

CollabTaskRecord task(std::string id, const char* session, int64_t priority, int64_t created_at) {
  CollabTaskRecord t;
  t.id = std::move(id);
  t.session_id = session;
  t.source = "user_board";
  t.title = "任务 " + t.id;
  t.status = "todo";
  t.task_type = "work";
  t.priority = priority;
  t.attempt = 1;
  t.max_attempts = 3;
  t.created_at = t.updated_at = created_at;
  return t;
}

void plant(AppStore& store) {
  store_list<CollabSessionRecord>(store) = {
      CollabSessionRecord{.id = kOther, .title = "别的", .status = "active", .created_at = 1, .updated_at = 1},
      CollabSessionRecord{.id = kSession,
                          .owner_session_id = "chat-7",
                          .coordinator_member_id = "m-1",
                          .title = "团队 \"甲\"\n第二行",
                          .objective = "写完\t报告 \\ 路径",
                          .status = "active",
                          .runtime_mode = "team",
                          .source = "internal",
                          .metadata = Json::parse(R"({"z":1,"a":{"b":[true,null,-3,2.5]},"中":"文"})"),
                          .created_at = 100,
                          .updated_at = 200},
  };
  CollabMemberRecord late{.id = "m-2",
                          .session_id = kSession,
                          .display_name = "写手",
                          .role_id = "writer",
                          .status = "busy",
                          .current_task_id = "t-b"};
  late.capabilities = {"write", "review"};
  late.desired_model_config = Json{{"model", "m"}, {"temperature", 0.7}};
  late.last_seen_at = 5;
  late.created_at = 20;
  CollabMemberRecord first{.id = "m-1", .session_id = kSession, .display_name = "总监", .role_id = "leader"};
  first.metadata = Json{{"pinnedFirst", true}};
  first.created_at = 10;
  CollabMemberRecord tie{.id = "m-3", .session_id = kSession, .display_name = "校对"};
  tie.created_at = 20;
  store_list<CollabMemberRecord>(
      store) = {late, CollabMemberRecord{.id = "m-x", .session_id = kOther, .display_name = "外人", .created_at = 1},
                first, tie};

  CollabTaskRecord a = task("t-a", kSession, 0, 30);
  a.depends_on_task_ids = {"t-c"};
  a.artifacts = {Json{{"kind", "report"}, {"path", "/tmp/报告.md"}}, Json::array({1, "二"})};
  a.metadata = Json{{"b", 2}, {"a", 1}};
  a.progress_percent = 40;
  CollabTaskRecord b = task("t-b", kSession, 5, 40);
  b.member_id = "m-2";
  b.status = "running";
  b.started_at = 41;
  b.description = "含控制字符\x01与换行\n";
  // Nothing filled in: the listing shows the defaults a task takes.
  CollabTaskRecord c;
  c.id = "t-c";
  c.session_id = kSession;
  c.title = "空白";
  c.status = "  ";
  c.created_at = 10;
  CollabTaskRecord d = task("t-d", kSession, 5, 40);
  d.failure_reason = "超时";
  d.lease_expires_at = 99;
  store_list<CollabTaskRecord>(store) = {a, task("t-x", kOther, 9, 1), b, c, d};

  CollabMailboxMessageRecord m1{.id = "msg-1",
                                .session_id = kSession,
                                .from_member_id = "m-1",
                                .to_member_id = "m-2",
                                .kind = "direct",
                                .body = "第一条",
                                .created_at = 5};
  CollabMailboxMessageRecord m2{
      .id = "msg-2", .session_id = kSession, .kind = "broadcast", .body = "最早", .created_at = 1};
  CollabMailboxMessageRecord m3{.id = "msg-3",
                                .session_id = kSession,
                                .task_id = "t-b",
                                .kind = "direct",
                                .subject = "进度",
                                .body = "tab\there \"quoted\"",
                                .created_at = 9};
  m3.attachment_refs = {"a.png"};
  m3.payload = Json{{"n", 1}};
  store_list<CollabMailboxMessageRecord>(
      store) = {m1, m2,
                CollabMailboxMessageRecord{.id = "msg-x", .session_id = kOther, .body = "别处", .created_at = 3}, m3};

  CollabProgressReportRecord r1{.id = "rep-1",
                                .session_id = kSession,
                                .member_id = "m-2",
                                .task_id = "t-b",
                                .report_type = "progress",
                                .status = "ok",
                                .summary = "一半",
                                .progress_percent = 50,
                                .created_at = 50};
  r1.next_steps = {"继续"};
  CollabProgressReportRecord r0{
      .id = "rep-0", .session_id = kSession, .member_id = "m-1", .summary = "开始", .created_at = 45};
  store_list<CollabProgressReportRecord>(store) = {r1, r0};

  ReviewDocketRecord d1{.id = "docket-1",
                        .source_kind = "team_task",
                        .session_id = kSession,
                        .task_id = "t-b",
                        .title = "请审批",
                        .status = "pending",
                        .created_at = 10,
                        .updated_at = 10};
  d1.options = {Json{{"id", "approve"}, {"label", "同意"}}};
  d1.proposed_action = Json{{"defaultScope", "once"}};
  ReviewDocketRecord d2{.id = "docket-2",
                        .source_kind = "team_task",
                        .session_id = kSession,
                        .title = "已批",
                        .status = "approved",
                        .created_at = 30,
                        .updated_at = 31,
                        .decided_at = 31};
  ReviewDocketRecord d3{.id = "docket-3",
                        .source_kind = "cli_escalation",
                        .session_id = kOther,
                        .title = "命令",
                        .body = "curl -s https://example.test",
                        .priority = "high",
                        .status = "pending",
                        .expires_at = 500,
                        .created_at = 20,
                        .updated_at = 20};
  ReviewDocketRecord d4{.id = "docket-4",
                        .source_kind = "draft",
                        .title = "草稿",
                        .status = "pending",
                        .created_at = 20,
                        .updated_at = 20};
  d4.evidence_refs = {Json{{"url", "https://example.test/a?b=1&c=\"2\""}}};
  store_list<ReviewDocketRecord>(store) = {d1, d2, d3, d4};
}

struct Listings : testing::TeamHome {
  Listings() {
    EXPECT_TRUE(edit_store(*state, [](AppStore& store) {
      plant(store);
      return true;
    }));
  }
};

TEST(TeamListings, AnswersArePinnedByteForByte) {
  Listings home;
  struct Case {
    const char* channel;
    Json payload;
    const char* pinned;
  } cases[] = {
      {"team-runtime:list-tasks", Json{{"sessionId", kSession}}, testing::kPinnedTasks},
      {"team-runtime:list-tasks", Json{{"sessionId", kOther}}, testing::kPinnedOtherTasks},
      {"team-runtime:list-tasks", Json{{"sessionId", "nobody"}}, "[]"},
      {"team-runtime:get-session", Json{{"sessionId", kSession}}, testing::kPinnedSession},
      {"collab:sessions:get", Json{{"sessionId", kSession}, {"mailboxLimit", 2}, {"reportLimit", 1}},
       testing::kPinnedSessionLimited},
      {"team-runtime:get-session", Json{{"sessionId", kOther}, {"mailboxLimit", 0}}, testing::kPinnedOtherSession},
      {"review:dockets:list", Json::object(), testing::kPinnedDockets},
      {"team-runtime:list-review-dockets", Json{{"status", "pending"}, {"limit", 2}}, testing::kPinnedPendingTwo},
      {"review:dockets:list", Json{{"sessionId", kSession}}, testing::kPinnedSessionDockets},
      {"review:dockets:list", Json{{"taskId", "t-b"}, {"sourceKind", "team_task"}}, testing::kPinnedTaskDockets},
      {"review:dockets:list", Json{{"sourceKind", "none"}}, "[]"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.channel) + " " + c.payload.dump());
    // The dispatcher's own answer, not the home's expanded one.
    Result<Json> answer = dispatch_ipc_channel(*home.state, c.channel, c.payload);
    ASSERT_TRUE(answer.ok()) << answer.error();
    EXPECT_EQ(json_compact_text(*answer), c.pinned);
    Result<Json> pinned = parse_bounded_json(c.pinned);
    ASSERT_TRUE(pinned.ok()) << pinned.error();
    EXPECT_EQ(json_pretty_text(*answer), json_pretty_text(*pinned));
    Json tree = json_with_prewritten_expanded(*answer);
    EXPECT_FALSE(json_holds_prewritten(tree));
    EXPECT_EQ(tree, *pinned);
    EXPECT_EQ(json_compact_text(tree), c.pinned);
  }
  // The listings change nothing they read.
  Result<Json> again = dispatch_ipc_channel(*home.state, "team-runtime:list-tasks", Json{{"sessionId", kSession}});
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(json_compact_text(*again), testing::kPinnedTasks);
  auto blank = with_store(*home.state, [](const AppStore& store) { return store_list<CollabTaskRecord>(store)[3]; });
  ASSERT_TRUE(blank.ok());
  EXPECT_EQ(blank->status, "  ");
  EXPECT_EQ(blank->attempt, 0);
}

}  // namespace
}  // namespace zarvo
