// The torvane runner's own turn (the one the scheduler runs with nobody at
// the window), against the scripted model on 127.0.0.1: its tool calls that
// would switch an MCP server on or confirm a draft answer
// "审批只能由用户在应用窗口中处理" (or are not offered to it), and nothing
// changes.
#include <gtest/gtest.h>

#include "commands/dispatch.h"
#include "commands/torvane/runner_turns.h"
#include "commands/workflow_channel_chain.h"
#include "support/fake_provider.h"
#include "support/recording_sink.h"
#include "support/sent_tool_results.h"
#include "support/task_contract_steps.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "tools/app_cli/workflow_channels.h"

namespace zarvo {
namespace {

TEST(TorvaneRunnerTurnTools, DecideNothing) {
  testing::TempEnv env;
  testing::FakeProvider provider;
  testing::ScopedRecordingSink sink;
  auto state = testing::make_test_app_state(env, Json{{"api_endpoint", provider.base_url()},
                                                      {"model_name", "m"},
                                                      {"api_key", "sk-t"}});
  ASSERT_TRUE(
      dispatch_ipc_channel(*state, "mcp:add", Json{{"name", "srv"}, {"id", "srv"}, {"command", "/bin/true"}}).ok());
  const Json draft = {{"name", "发布提醒"}, {"prompt", "  "},           {"goal", "写发布提醒"},
                      {"mode", "once"},     {"runAt", "4102444800000"}, {"createdBy", "agent-7"}};
  const std::string draft_id = testing::draft_task(*state, draft);
  // Switching a server on is a direct action of the runner's turn; the
  // others it may only find first, and the caller table refuses them all the
  // same once found.
  const Json calls = {
      {"c_add", {{"action", "mcp.add"}, {"payload", {{"name", "srv"}, {"command", "/bin/true"}, {"enabled", true}}}}},
      {"c_add_new",
       {{"action", "mcp.add"}, {"payload", {{"name", "new"}, {"command", "/bin/true"}, {"enabled", true}}}}},
      {"c_enable", {{"action", "mcp.enable"}, {"payload", {{"serverId", "srv"}}}}},
      {"c_confirm", {{"action", "torvane.task.confirm"}, {"payload", {{"draftId", draft_id}, {"confirm", true}}}}},
  };
  std::vector<testing::FakeReply> replies;
  for (auto it = calls.begin(); it != calls.end(); ++it)
    replies.push_back(testing::openai_tool_call_reply(it.key(), "workflow", it.value().dump()));
  replies.push_back(testing::openai_text_reply("完成"));
  provider.script(std::move(replies));

  install_workflow_channel_chain_for_agent();
  auto run = run_torvane_runner_now(*state, "巡检一次", "runner-run-now");
  install_workflow_channel_chain(nullptr);
  ASSERT_TRUE(run.ok()) << run.error();

  const auto results = testing::sent_tool_results(provider);
  for (auto it = calls.begin(); it != calls.end(); ++it) {
    auto found = results.find(it.key());
    ASSERT_NE(found, results.end()) << it.key();
    const bool direct = it.key().starts_with("c_add");
    const bool refused = found->second.find("审批只能由用户在应用窗口中处理") != std::string::npos;
    EXPECT_TRUE(refused || (!direct && found->second.find("ACTION_DEFERRED") != std::string::npos))
        << it.key() << ": " << found->second;
  }
  EXPECT_FALSE(dispatch_ipc_channel(*state, "mcp:get", Json{{"id", "mcp-new"}}).ok());
  EXPECT_EQ(dispatch_ipc_channel(*state, "mcp:get", Json{{"id", "srv"}}).value()["server"]["enabled"], false);
  EXPECT_TRUE(testing::store_snapshot(*state).torvane_state.scheduled_tasks.empty());
}

}  // namespace
}  // namespace zarvo
