// The approval request's docket payload and time limit.
#include <gtest/gtest.h>

#include <set>

#include "commands/collab/docket_channels.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "tools/app_cli/approval_request.h"
#include "tools/app_cli/workflow_channels.h"

namespace zarvo {
namespace {

class ApprovalDocket : public ::testing::Test {
 protected:
  void SetUp() override { state = testing::make_test_app_state(env, Json::object()); }
  Json request(const Json& payload, std::optional<std::string> session = "chat-1",
               std::optional<std::string> call = "call-7", std::set<std::string> collab = {}) {
    InteractiveToolContext ctx{*state, "chat", std::move(session), std::move(call)};
    return approval_docket_request(ctx, payload, [&](const std::string& id) { return collab.contains(id); });
  }
  testing::TempEnv env;
  std::unique_ptr<AppState> state;
};

TEST_F(ApprovalDocket, DefaultsAndDerivedTexts) {
  EXPECT_EQ(request(Json::object()), (Json{{"body", "需要人工审批"},
                                           {"callId", "call-7"},
                                           {"decisionType", "approve_reject"},
                                           {"priority", "normal"},
                                           {"proposedAction", {{"callId", "call-7"}, {"kind", "agent_approval"}}},
                                           {"riskLevel", "medium"},
                                           {"sourceId", "call-7"},
                                           {"sourceKind", "agent_approval"},
                                           {"summary", "需要人工审批"},
                                           {"title", "需要人工审批"}}));
  const Json described = request(Json{{"title", "   "}, {"description", " D "}, {"priority", "high"}, {"extra", 1}});
  EXPECT_EQ(described["title"], "需要人工审批");
  EXPECT_EQ(described["summary"], "D");
  EXPECT_EQ(described["body"], "D");
  EXPECT_EQ(described["priority"], "high");
  EXPECT_EQ(described["extra"], 1);
  EXPECT_EQ(request(Json{{"title", " T "}, {"details", "B"}})["title"], "T");
  EXPECT_EQ(request(Json{{"title", " T "}, {"details", "B"}})["body"], "B");
  const std::string generated = request(Json::object(), std::nullopt, std::nullopt)["callId"];
  EXPECT_TRUE(generated.starts_with("approval-call-")) << generated;
  EXPECT_EQ(request(Json::array())["title"], "需要人工审批");
}

TEST_F(ApprovalDocket, ThePayloadCannotNameWhatTheDecisionActsOn) {
  const Json r = request(Json{{"sourceKind", "cli_escalation"},
                              {"decisionType", "confirm_execute"},
                              {"proposedAction", {{"kind", "cli_escalation"}, {"escalationId", "e1"}}},
                              {"callId", "mine"}});
  EXPECT_EQ(r["sourceKind"], "agent_approval");
  EXPECT_EQ(r["decisionType"], "approve_reject");
  EXPECT_EQ(r["proposedAction"], (Json{{"callId", "call-7"}, {"kind", "agent_approval"}}));
  EXPECT_EQ(r["callId"], "mine");
}

TEST_F(ApprovalDocket, OnlyACollaborationSessionIdIsSent) {
  EXPECT_FALSE(request(Json::object()).contains("sessionId"));
  EXPECT_FALSE(request(Json{{"sessionId", "other"}}).contains("sessionId"));
  EXPECT_EQ(request(Json::object(), "team-1", "c", {"team-1"})["sessionId"], "team-1");
  EXPECT_EQ(request(Json{{"sessionId", " team-2 "}}, "chat-1", "c", {"team-2"})["sessionId"], "team-2");
}

// The user decides the docket the moment it is shown, before the request has
// registered its waiter: the request answers that decision, not its time limit.
TEST_F(ApprovalDocket, ADecisionBeforeTheWaiterIsNotLost) {
  install_workflow_channel_chain(
      [](AppState& s, std::string_view channel, const Json& payload) -> std::optional<Result<Json>> {
        if (channel != "team-runtime:create-review-docket") return std::nullopt;
        auto docket = team_runtime_create_review_docket(s, payload);
        if (!docket.ok()) return docket;
        auto decided =
            team_runtime_decide_review_docket(s, Json{{"docketId", docket.value()["id"]}, {"decision", "approved"}});
        if (!decided.ok()) return Result<Json>(Error{decided.error()});
        return docket;
      });
  InteractiveToolContext ctx{*state, "chat", "chat-1", "call-9"};
  auto r = app_cli_request_approval(ctx, Json{{"title", "发布"}, {"timeoutMs", 1000}});
  install_workflow_channel_chain(nullptr);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.value()["status"], "resolved") << r.value().dump();
  EXPECT_EQ(r.value()["outcome"]["confirmed"], true);
  EXPECT_EQ(r.value()["outcome"]["decision"]["decision"], "approved");
  EXPECT_EQ(r.value()["outcome"]["docketId"], r.value()["approvalId"]);
}

TEST(ApprovalTimeLimit, ClampedOrDefault) {
  struct Case {
    Json payload;
    int64_t ms;
  };
  const Case cases[] = {
      {Json::object(), 1'800'000},
      {{{"timeoutMs", 10}}, 1'000},
      {{{"timeoutMs", 100'000'000}}, 21'600'000},
      {{{"timeoutMs", -5}}, 1'800'000},
      {{{"timeoutMs", 2.5}}, 1'800'000},
      {{{"timeoutMs", "60000"}}, 1'800'000},
      {{{"timeoutMs", UINT64_C(18446744073709551615)}}, 21'600'000},
      {{{"timeoutMs", 5000}}, 5'000},
  };
  for (const Case& c : cases) EXPECT_EQ(approval_time_limit(c.payload).count(), c.ms) << c.payload.dump();
}

}  // namespace
}  // namespace zarvo
