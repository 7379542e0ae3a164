// The command tool's chain: its routers in their own order, asked as the
// command tool, with no router's prefix refusal.
#include <gtest/gtest.h>

#include <set>

#include "commands/dispatch.h"
#include "commands/workflow_channel_chain.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "tools/app_cli/operate_app_cli.h"
#include "tools/app_cli/workflow_channels.h"

namespace zarvo {
namespace {

TEST(WorkflowChannelChain, SeventeenRoutersOfTheDispatcherInTheirOwnOrder) {
  std::set<std::string_view> dispatcher;
  for (const ChainRouter& router : channel_chain()) dispatcher.insert(router.name);
  ASSERT_EQ(workflow_chain_routers().size(), 17u);
  for (std::string_view router : workflow_chain_routers()) EXPECT_TRUE(dispatcher.contains(router)) << router;
  EXPECT_EQ(workflow_chain_routers().front(), "handle_app_channel");
  EXPECT_EQ(workflow_chain_routers()[9], "handle_manuscripts_channel");
  EXPECT_EQ(workflow_chain_routers().back(), "handle_chat_sessions_wander_channel");
}

TEST(WorkflowChannelChain, AnswersAsTheCommandToolAndLeavesOthersUnhandled) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  auto spaces = ask_workflow_channel_chain(*state, "spaces:list", Json::object());
  ASSERT_TRUE(spaces && spaces->ok());
  EXPECT_EQ(spaces->value(), dispatch_ipc_channel(*state, "spaces:list", Json::object()).value());
  // Families the chain leaves out, and a manuscripts name no table takes.
  for (const char* channel : {"plugins:list", "audio:list", "assistant:status", "manuscripts:no-such"})
    EXPECT_EQ(ask_workflow_channel_chain(*state, channel, Json::object()), std::nullopt) << channel;
}

TEST(WorkflowChannelChain, TheCommandToolReachesTheSpacesThroughIt) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  install_workflow_channel_chain_for_agent();
  InteractiveToolContext ctx{*state, "chat", std::nullopt, std::nullopt};
  auto r = operate_app_cli(ctx, Json{{"command", "spaces get --id default"}});
  install_workflow_channel_chain(nullptr);
  ASSERT_TRUE(r.ok()) << r.error();
  EXPECT_EQ(r.value()["action"], "app_cli.command");
  EXPECT_EQ(r.value()["data"]["success"], true);
  EXPECT_EQ(r.value()["data"]["space"]["id"], "default");
}

}  // namespace
}  // namespace zarvo
