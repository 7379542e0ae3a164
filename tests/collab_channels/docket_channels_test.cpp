// Review dockets through the channels: the mirrored approval, routing to the
// owners of the proposed actions, and decisions only from the window.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "app_state/approval_access.h"
#include "app_state/store_save.h"
#include "chat/chat_channel.h"
#include "commands/dispatch.h"
#include "commands/collab/docket_channels.h"
#include "collab_channels/team_home.h"

namespace zarvo {
namespace {

struct Dockets : testing::TeamHome {
  std::vector<Json> docket_events() {
    std::vector<Json> out;
    for (const auto& envelope : runtime_events("runtime:review-docket-changed")) out.push_back(envelope["payload"]);
    return out;
  }
  size_t pending_approvals() { return runtime_approval_snapshot(*state)->pending.size(); }
  // A session with one running task, and a docket for it.
  std::pair<std::string, std::string> task_docket(Json extra = Json::object()) {
    std::string s = ok("team-runtime:create-session", Json::object())["id"];
    std::string t = ok("team-runtime:create-task", Json{{"sessionId", s}})["id"];
    extra["taskId"] = t;
    extra["summary"] = "请审批";
    return {t, ok("review:dockets:create", extra)["id"]};
  }
  std::string task_status(const std::string& task_id) {
    std::string s = ok("team-runtime:list-sessions", Json::object())[0]["id"];
    for (const auto& task : ok("team-runtime:list-tasks", Json{{"sessionId", s}})) {
      if (task["id"] == task_id) return task["status"];
    }
    return "";
  }
};

TEST(DocketChannels, CreationRegistersTheApprovalAndDecisionResolvesIt) {
  Dockets d;
  auto [task, docket] = d.task_docket(Json{{"callId", "  "}, {"proposedAction", Json{{"callId", " c1"}}}});
  auto snapshot = runtime_approval_snapshot(*d.state);
  ASSERT_EQ(snapshot->pending.size(), 1u);
  const auto& approval = snapshot->pending[0];
  EXPECT_EQ(approval.approval_id, docket);
  EXPECT_EQ(approval.source_kind, "review_docket");
  EXPECT_EQ(approval.call_id, " c1");
  EXPECT_EQ(approval.details.description, "请审批");
  EXPECT_EQ(approval.details.impact, "source=team, risk=medium, priority=normal");
  ASSERT_EQ(d.docket_events().size(), 1u);
  EXPECT_EQ(d.docket_events()[0]["approval"]["approvalId"], docket);
  EXPECT_EQ(d.task_status(task), "waiting_for_review");

  // A tool confirmation naming the docket's approval or its call id leaves it pending.
  ASSERT_TRUE(handle_chat_channel(*d.state, "chat:confirm-tool", Json{{"callId", docket}, {"confirmed", true}}).ok());
  ASSERT_TRUE(handle_chat_channel(*d.state, "chat:confirm-tool", Json{{"callId", " c1"}, {"confirmed", true}}).ok());
  EXPECT_EQ(d.pending_approvals(), 1u);

  auto waiter = wait_for_review_docket(*d.state, docket);
  ASSERT_TRUE(waiter.ok());
  Json decision = d.ok("review:dockets:decide", Json{{"docketId", docket}, {"decision", "approve"}});
  EXPECT_EQ(decision["decision"], "approved");
  EXPECT_EQ(d.pending_approvals(), 0u);
  Json woken;
  ASSERT_EQ(waiter->wait_for(std::chrono::milliseconds(0), woken), DecisionWait::Received);
  EXPECT_EQ(woken["decision"]["decision"], "approved");
  EXPECT_EQ(d.task_status(task), "running");
  auto events = d.docket_events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1]["confirmed"], true);
  EXPECT_EQ(events[1]["actionResult"], (Json{{"kind", "none"}, {"status", "not_applicable"}, {"message", nullptr}}));
  EXPECT_EQ(events[1]["runtimeApproval"]["status"], "confirmed");
  EXPECT_EQ(d.call("team-runtime:decide-review-docket", Json{{"docketId", docket}, {"decision", "reject"}}).error(),
            "审批项已经处理");
}

TEST(DocketChannels, OnlyTheWindowDecides) {
  Dockets d;
  auto [task, docket] = d.task_docket();
  for (ChannelCaller caller : {ChannelCaller::Outside, ChannelCaller::AgentTool}) {
    for (const char* channel :
         {"team-runtime:decide-review-docket", "review:dockets:decide", "review:dockets:skip",
          "team-runtime:skip-review-docket", "review:dockets:archive", "team-runtime:archive-review-docket"}) {
      EXPECT_EQ(d.call(channel, Json{{"docketId", docket}, {"decision", "approve"}}, caller).error(),
                "审批只能由用户在应用窗口中处理")
          << channel;
    }
    for (const char* kind : {"cli_escalation", "torvane_task_draft"}) {
      auto created = d.call("review:dockets:create",
                            Json{{"proposedAction", Json{{"kind", kind}, {"escalationId", "e"}, {"draftId", "d"}}},
                                 {"optionsScope", "always"}},
                            caller);
      EXPECT_EQ(created.error(), "CLI 权限与 Torvane 草稿的审批项只能由其所属功能创建");
    }
    EXPECT_TRUE(d.call("review:dockets:create", Json{{"summary", "普通"}}, caller).ok());
  }
  EXPECT_EQ(d.ok("review:dockets:get", Json{{"docketId", docket}})["status"], "pending");
  EXPECT_EQ(d.task_status(task), "waiting_for_review");
  EXPECT_EQ(d.ok("review:dockets:list", Json{{"sourceKind", "cli_escalation"}}), Json::array());
  EXPECT_EQ(d.pending_approvals(), 3u);
}

TEST(DocketChannels, RoutingToTheOwners) {
  struct Case {
    Json action;
    std::optional<std::string> source_id;
    Json decision;
    const char* reply_error;  // null for success
    Json result;
    std::vector<std::string> cli_calls;
  } cases[] = {
      {Json{{"kind", "cli_escalation"}},
       "esc-1",
       Json{{"decision", "approve"}},
       nullptr,
       Json{{"kind", "cli_escalation"}, {"status", "succeeded"}, {"message", "CLI 权限已按 once 范围批准。"}},
       {"cli-runtime:approve-escalation {\"escalationId\":\"esc-1\",\"scope\":\"once\"}"}},
      {Json{{"kind", "cli_escalation"}, {"escalationId", "e2"}, {"defaultScope", "session"}},
       std::nullopt,
       Json{{"decision", "reject"}, {"comment", "不行"}},
       nullptr,
       Json{{"kind", "cli_escalation"}, {"status", "succeeded"}, {"message", "CLI 权限请求已拒绝。"}},
       {"cli-runtime:deny-escalation {\"escalationId\":\"e2\",\"reason\":\"不行\"}"}},
      {Json{{"kind", "cli_escalation"}, {"escalationId", "e3"}},
       std::nullopt,
       Json{{"decision", "requestChanges"}},
       nullptr,
       Json{{"kind", "cli_escalation"}, {"status", "ignored"}, {"message", "该决定不会自动批准或拒绝 CLI 权限。"}},
       {}},
      {Json{{"kind", "torvane_task_draft"}, {"draftId", "d1"}},
       std::nullopt,
       Json{{"decision", "skip"}},
       nullptr,
       Json{{"kind", "torvane_task_draft"},
            {"status", "ignored"},
            {"message", "该决定不会自动确认或丢弃 Torvane 草稿。"}},
       {}},
      {Json{{"kind", "agent_approval"}},
       std::nullopt,
       Json{{"decision", "approve"}},
       nullptr,
       Json{{"kind", "agent_approval"},
            {"status", "resolved"},
            {"message", "通用 agent 审批已回填到等待中的 runtime。"}},
       {}},
      {Json{{"kind", ""}},
       std::nullopt,
       Json{{"decision", "approve"}},
       nullptr,
       Json{{"kind", ""}, {"status", "unsupported"}, {"message", "审批动作 kind 尚未注册业务处理器。"}},
       {}},
      {Json{{"kind", 5}},
       std::nullopt,
       Json{{"decision", "approve"}},
       nullptr,
       Json{{"kind", "none"}, {"status", "not_applicable"}, {"message", nullptr}},
       {}},
      // The owner refuses: the approval is still resolved and the reply is the owner's text.
      {Json{{"kind", "torvane_task_draft"}},
       "d2",
       Json{{"decision", "approve"}},
       "任务草稿不存在",
       Json{{"kind", "torvane_task_draft"}, {"status", "failed"}, {"message", "任务草稿不存在"}},
       {}},
      {Json{{"kind", "cli_escalation"}, {"escalationId", "e4"}},
       std::nullopt,
       Json{{"decision", "approve"}},
       "CLI 审批处理器不可用",
       Json{{"kind", "cli_escalation"}, {"status", "failed"}, {"message", "CLI 审批处理器不可用"}},
       {"cli-runtime:approve-escalation {\"escalationId\":\"e4\",\"scope\":\"once\"}"}},
  };
  for (const auto& c : cases) {
    Dockets d;
    Json create = {{"summary", "s"}, {"proposedAction", c.action}};
    if (c.source_id) create["sourceId"] = *c.source_id;
    auto made = create_review_docket_command(*d.state, create);
    ASSERT_TRUE(made.ok());
    std::vector<std::string> calls;
    bool unhandled = c.reply_error && std::string(c.reply_error) == "CLI 审批处理器不可用";
    CliEscalationRouter fake = [&](AppState&, std::string_view channel, const Json& payload) -> ChannelOutcome {
      calls.push_back(std::string(channel) + " " + json_compact_text(payload));
      if (unhandled) return channel_not_handled();
      return channel_done(Json{{"ok", true}});
    };
    Json payload = c.decision;
    payload["docketId"] = (*made)["id"];
    auto decided = decide_review_docket_command(*d.state, payload, fake);
    if (c.reply_error) {
      EXPECT_EQ(decided.error(), c.reply_error);
    } else {
      EXPECT_TRUE(decided.ok()) << decided.error();
    }
    EXPECT_EQ(calls, c.cli_calls) << c.action.dump();
    auto events = d.docket_events();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1]["actionResult"], c.result) << c.action.dump();
    EXPECT_EQ(d.pending_approvals(), 0u);
  }
}

TEST(DocketChannels, OwnerChecksComeBeforeTheDecision) {
  struct Case {
    Json action;
    Json decision;
    const char* error;
  } cases[] = {
      {Json{{"kind", "cli_escalation"}}, Json{{"decision", "requestChanges"}}, "CLI 审批项缺少 escalationId"},
      {Json{{"kind", "torvane_task_draft"}}, Json{{"decision", "skip"}}, "Torvane 审批项缺少 draftId"},
      {Json{{"kind", "cli_escalation"}, {"escalationId", "e"}},
       Json{{"decision", "approve"}, {"selectedOptionId", "forever"}}, "scope must be one of once, session, always"},
  };
  for (const auto& c : cases) {
    Dockets d;
    auto made = create_review_docket_command(*d.state, Json{{"proposedAction", c.action}});
    ASSERT_TRUE(made.ok());
    Json payload = c.decision;
    payload["docketId"] = (*made)["id"];
    bool called = false;
    CliEscalationRouter fake = [&](AppState&, std::string_view, const Json&) -> ChannelOutcome {
      called = true;
      return channel_done(Json());
    };
    EXPECT_EQ(decide_review_docket_command(*d.state, payload, fake).error(), c.error);
    EXPECT_FALSE(called);
    EXPECT_EQ(d.ok("review:dockets:get", Json{{"docketId", (*made)["id"]}})["status"], "pending");
    EXPECT_EQ(d.pending_approvals(), 1u);
    EXPECT_EQ(d.docket_events().size(), 1u);
  }
}

TEST(DocketChannels, SkipAndArchive) {
  Dockets d;
  auto [task, docket] = d.task_docket();
  Json skipped = d.ok("review:dockets:skip", Json{{"docketId", docket}});
  EXPECT_EQ(skipped["status"], "skipped");
  auto events = d.docket_events();
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1]["actionResult"], (Json{{"kind", "archive"}, {"status", "skipped"}}));
  EXPECT_EQ(events[1]["confirmed"], false);
  EXPECT_EQ(d.task_status(task), "waiting_for_review");
  // Closing again answers the docket unchanged and announces nothing.
  EXPECT_EQ(d.ok("team-runtime:archive-review-docket", Json{{"docketId", docket}})["status"], "skipped");
  EXPECT_EQ(d.docket_events().size(), 2u);
  EXPECT_EQ(d.call("review:dockets:get", Json::object()).error(), "缺少 docketId");
  EXPECT_EQ(d.call("review:dockets:get", Json{{"docketId", "x"}}).error(), "审批项不存在");
  Json stats = d.ok("review:dockets:stats", Json::object());
  EXPECT_EQ(stats["skipped"], 1);
  EXPECT_EQ(stats["linkedTasks"], 1);
}

TEST(DocketChannels, DecideRacingSkipEndsInOneState) {
  for (int round = 0; round < 8; ++round) {
    Dockets d;
    auto [task, docket] = d.task_docket();
    std::thread decide([&] {
      (void)d.call("review:dockets:decide", Json{{"docketId", docket}, {"decision", "approve"}});
    });
    std::thread skip([&] { (void)d.call("review:dockets:skip", Json{{"docketId", docket}}); });
    decide.join();
    skip.join();
    std::string status = d.ok("review:dockets:get", Json{{"docketId", docket}})["status"];
    ASSERT_TRUE(status == "approved" || status == "skipped") << status;
    EXPECT_EQ(d.docket_events().size(), 2u);
    EXPECT_EQ(d.task_status(task), status == "approved" ? "running" : "waiting_for_review");
    EXPECT_EQ(d.pending_approvals(), 0u);
  }
}

}  // namespace
}  // namespace zarvo
