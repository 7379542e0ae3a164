// The command tool's channel invoker over a recording chain: which channels
// it sends, how media payloads gain the caller, the shared payload readers,
// and the approvals the model may not give itself (nothing is sent).
#include <gtest/gtest.h>

#include "json/json_prewritten.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "tools/app_cli/app_cli_namespaces.h"
#include "tools/app_cli/operate_app_cli.h"
#include "tools/app_cli/payload_helpers.h"
#include "tools/app_cli/structured_actions.h"
#include "tools/app_cli/workflow_channels.h"

namespace zarvo {
namespace {

struct Sent {
  std::string channel;
  Json payload;
};

class Invoker : public ::testing::Test {
 protected:
  void SetUp() override {
    state = testing::make_test_app_state(env, Json::object());
    install_workflow_channel_chain(
        [this](AppState&, std::string_view channel, const Json& payload) -> std::optional<Result<Json>> {
          sent.push_back({std::string(channel), payload});
          if (channel == "subjects:categories:create") return std::nullopt;
          if (channel == "torvane:task-list")
            return Result<Json>(Json{{"items", Json::array({prewritten_json(Json{{"b", {1, 2}}, {"a", "x"}})})}});
          return Result<Json>(Json{{"from", std::string(channel)}});
        });
  }
  void TearDown() override { install_workflow_channel_chain(nullptr); }
  InteractiveToolContext ctx(std::optional<std::string> session = "s1", std::optional<std::string> call = "c9") {
    return InteractiveToolContext{*state, "chat", std::move(session), std::move(call)};
  }
  testing::TempEnv env;
  std::unique_ptr<AppState> state;
  std::vector<Sent> sent;
};

TEST_F(Invoker, OnlyListedChannelsAreSentAndAnswersPassUnchanged) {
  auto listed = invoke_workflow_channel(ctx(), "generation:list-jobs", Json{{"a", 1}});
  ASSERT_TRUE(listed.ok());
  EXPECT_EQ(listed.value(), (Json{{"from", "generation:list-jobs"}}));
  for (const char* channel :
       {"plugins:list", "chat:confirm-tool", "ai:confirm-tool", "team-runtime:decide-review-docket",
        "settings:pick-workspace-dir", "app:open-path", "clipboard:write-text", "logs:get", "zarvo-auth:logout",
        "voice:rename", "media", "manuscripts:nothing"}) {
    auto r = invoke_workflow_channel(ctx(), channel, Json::object());
    ASSERT_FALSE(r.ok()) << channel;
    EXPECT_EQ(r.error(), std::string("workflow channel not handled: ") + channel);
  }
  // A listed channel no router takes is not handled either.
  auto declined = invoke_workflow_channel(ctx(), "subjects:categories:create", Json::object());
  ASSERT_FALSE(declined.ok());
  EXPECT_EQ(declined.error(), "workflow channel not handled: subjects:categories:create");
  ASSERT_EQ(sent.size(), 2u);
  install_workflow_channel_chain(nullptr);
  auto without = invoke_workflow_channel(ctx(), "generation:list-jobs", Json::object());
  ASSERT_FALSE(without.ok());
  EXPECT_EQ(without.error(), "workflow channel not handled: generation:list-jobs");
}

// An answer's pre-written parts reach the namespaces (and the model) as trees.
TEST_F(Invoker, PrewrittenPartsOfAnAnswerComeBackAsTrees) {
  auto listed = invoke_workflow_channel(ctx(), "torvane:task-list", Json::object());
  ASSERT_TRUE(listed.ok());
  EXPECT_FALSE(json_holds_prewritten(*listed));
  EXPECT_EQ(*listed, (Json{{"items", Json::array({Json{{"a", "x"}, {"b", {1, 2}}}})}}));
}

TEST_F(Invoker, TheListHoldsEveryChannelOfTheActionTable) {
  for (const StructuredActionRow& row : structured_action_table())
    if (row.kind == ActionTargetKind::Channel) {
      EXPECT_TRUE(is_workflow_channel(row.target)) << row.target;
    }
}

TEST_F(Invoker, MediaFamiliesGainTheCallerWhereAbsent) {
  struct Case {
    const char* channel;
    Json payload;
    std::optional<std::string> session;
    std::optional<std::string> call;
    Json expected;
  };
  const Case cases[] = {
      {"voice:list", Json::object(), "s1", "c9", {{"ownerSessionId", "s1"}, {"sessionId", "s1"}, {"toolCallId", "c9"}}},
      {"media:list", {{"sessionId", "other"}}, "s1", std::nullopt, {{"ownerSessionId", "s1"}, {"sessionId", "other"}}},
      {"generation:x", {{"toolCallId", nullptr}}, std::nullopt, "c9", {{"toolCallId", nullptr}}},
      {"image-gen:x", Json(nullptr), "s1", "c9", Json(nullptr)},
      {"video-gen:x", Json::array(), "s1", "c9", Json::array()},
      {"spaces:list", Json::object(), "s1", "c9", Json::object()},
      {"media", Json::object(), "s1", "c9", Json::object()},
      {"Voice:list", Json::object(), "s1", "c9", Json::object()},
      {"voice:list", Json::object(), std::nullopt, std::nullopt, Json::object()},
  };
  for (const Case& c : cases)
    EXPECT_EQ(augment_workflow_payload(ctx(c.session, c.call), c.channel, c.payload), c.expected) << c.channel;
}

TEST(PayloadHelpers, MergeLaysTheOverlayOver) {
  const Json base = {{"id", "a"}, {"status", "done"}};
  EXPECT_EQ(merge_json_objects(base, Json{{"status", "open"}, {"note", 1}}),
            (Json{{"id", "a"}, {"note", 1}, {"status", "open"}}));
  EXPECT_EQ(merge_json_objects(base, Json(nullptr)), base);
  EXPECT_EQ(merge_json_objects(base, Json::array({1})), base);
}

TEST(PayloadHelpers, FlagsDecideOrPassToTheNextKey) {
  struct Case {
    Json value;
    std::optional<bool> expected;
  };
  const Case cases[] = {
      {{{"a", " OFF "}}, false},
      {{{"a", "maybe"}, {"b", "yes"}}, true},
      {{{"a", "maybe"}}, std::nullopt},
      {{{"a", 2.5}}, false},
      {{{"a", -3}}, true},
      {{{"a", 0}}, false},
      {{{"a", UINT64_C(18446744073709551615)}}, false},
      {{{"a", nullptr}, {"b", Json::array()}, {"c", true}}, true},
      {{{"a", ""}, {"b", Json::object()}}, std::nullopt},
      {Json::object(), std::nullopt},
      {Json("true"), std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(first_flag_field(c.value, {"a", "b", "c"}), c.expected) << c.value.dump();
  auto options = parse_cli_options({"--confirm", "no", "--x", "maybe", "--y", "1"});
  ASSERT_TRUE(options.ok());
  EXPECT_EQ(first_flag_option(options.value(), {"x", "confirm"}), false);
  EXPECT_EQ(first_flag_option(options.value(), {"x", "y"}), true);
  EXPECT_EQ(first_flag_option(options.value(), {"x", "z"}), std::nullopt);
}

TEST_F(Invoker, ApprovalsTheModelWouldGiveItselfAreRefusedBeforeAnyChannel) {
  ASSERT_TRUE(testing::add_chat_session(*state, "s1", std::nullopt));
  struct Case {
    Json args;
    bool refused;
  };
  const Case cases[] = {
      {{{"command", "cli_runtime escalation approve --escalation-id e1 --scope once"}}, true},
      {{{"command", "cli-runtime escalation approve"}}, true},
      {{{"command", "cli_runtime escalation deny --escalation-id e1"}}, false},
      {{{"command", "torvane task-confirm --draft-id d1"}}, true},
      {{{"command", "torvane task-confirm --draft-id d1 --confirm true"}}, true},
      {{{"command", "torvane task-confirm --draft-id d1 --confirm no"}, {"payload", {{"confirm", true}}}}, true},
      {{{"command", "torvane task-confirm --draft-id d1"}, {"payload", {{"confirm", false}}}}, false},
      {{{"command", "torvane task-confirm --draft-id d1 --confirm false"}}, false},
      {{{"command", "torvane task-confirm --draft-id d1 --confirm yes"}, {"payload", {{"confirm", false}}}}, false},
      {{{"command", "skills enable --name x"}}, true},
      {{{"command", "skills disable --name x"}}, false},
  };
  for (const Case& c : cases) {
    auto r = operate_app_cli(ctx(), c.args);
    if (c.refused) {
      ASSERT_FALSE(r.ok()) << c.args.dump();
      EXPECT_EQ(r.error(), kUserOnlyApprovalText) << c.args.dump();
    } else if (!r.ok()) {
      EXPECT_NE(r.error(), kUserOnlyApprovalText) << c.args.dump();
    }
  }
  // Denying an escalation, discarding a draft and disabling a skill reach
  // their channels; nothing else was sent.
  ASSERT_EQ(sent.size(), 5u);
  EXPECT_EQ(sent[0].channel, "cli-runtime:deny-escalation");
  for (size_t i = 1; i < 4; ++i) {
    EXPECT_EQ(sent[i].channel, "torvane:task-confirm");
    EXPECT_EQ(sent[i].payload, (Json{{"confirm", false}, {"draftId", "d1"}}));
  }
  EXPECT_EQ(sent[4].channel, "skills:disable");
  sent.clear();
  // The structured forms of both approvals are refused too (a shaped result).
  InteractiveToolContext c = ctx();
  for (const char* action : {"cli_runtime.escalation.approve", "torvane.task.confirm"}) {
    auto r = dispatch_structured_action(c, action, Json{{"escalationId", "e1"}, {"draftId", "d1"}});
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(Json::parse(r.error())["error"]["message"], kUserOnlyApprovalText) << action;
  }
  EXPECT_TRUE(sent.empty());
}

}  // namespace
}  // namespace zarvo
