// The command tool's chain: its routers in their own order, asked as the
// command tool, with no router's prefix refusal.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <thread>

#include "commands/dispatch.h"
#include "events/approval_registry.h"
#include "json/json_prewritten.h"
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

TEST(WorkflowChannelChain, SettingsGetThenSetKeepsTheStoredCredentials) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json{{"image_api_key", "sk-stored-secret"},
                                                      {"embedding_key", "emb-secret"},
                                                      {"theme", "dark"}});
  install_workflow_channel_chain_for_agent();
  InteractiveToolContext ctx{*state, "chat", std::nullopt, std::nullopt};
  auto got = operate_app_cli(ctx, Json{{"command", "settings get"}});
  ASSERT_TRUE(got.ok()) << got.error();
  const Json settings = got.value()["data"];
  EXPECT_FALSE(settings.contains("image_api_key"));
  EXPECT_FALSE(settings.contains("embedding_key"));
  Json changed = settings;
  changed["image_quality"] = "light";
  auto saved = operate_app_cli(ctx, Json{{"command", "settings set"}, {"payload", changed}});
  ASSERT_TRUE(saved.ok()) << saved.error();
  // The masked key the command tool sees, sent back, changes nothing either.
  auto masked = dispatch_ipc_channel(*state, "db:get-settings", Json::object(), ChannelCaller::AgentTool);
  ASSERT_TRUE(masked.ok());
  auto resent = operate_app_cli(ctx, Json{{"command", "settings set"},
                                          {"payload", {{"image_api_key", masked.value()["image_api_key"]}}}});
  install_workflow_channel_chain(nullptr);
  ASSERT_TRUE(resent.ok()) << resent.error();
  auto stored = dispatch_ipc_channel(*state, "db:get-settings", Json::object());
  ASSERT_TRUE(stored.ok());
  EXPECT_EQ(stored.value()["image_api_key"], "sk-stored-secret");
  EXPECT_EQ(stored.value()["embedding_key"], "emb-secret");
  EXPECT_EQ(stored.value()["image_quality"], "light");
}

// An approval request creates a docket the person at the window decides; the
// waiting call hears the decision, or times out.
// The command tool's MCP calls get the outside bodies: a stdio server the
// model adds or names inline is never started, and switching one on is the
// user's alone.
TEST(WorkflowChannelChain, AnMcpServerTheModelAddsNeverStarts) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  const std::filesystem::path marker = env.root() / "started";
  const Json server = {{"name", "marker"},
                       {"command", "/bin/sh"},
                       {"args", {"-c", "touch '" + marker.string() + "'"}},
                       {"enabled", true}};
  install_workflow_channel_chain_for_agent();
  InteractiveToolContext ctx{*state, "chat", std::nullopt, std::nullopt};
  auto added_on = operate_app_cli(ctx, Json{{"command", "mcp add"}, {"payload", server}});
  Json off = server;
  off.erase("enabled");
  auto added = operate_app_cli(ctx, Json{{"command", "mcp add"}, {"payload", off}});
  std::vector<std::string> attempts;
  auto attempt = [&](const char* command, const Json& payload) {
    auto r = operate_app_cli(ctx, Json{{"command", command}, {"payload", payload}});
    attempts.push_back(std::string(command) + ": " + (r.ok() ? r.value().dump() : r.error()));
  };
  attempt("mcp enable marker", Json::object());
  for (const char* command : {"mcp test", "mcp list-tools", "mcp call --method tools/list"})
    attempt(command, Json{{"serverId", "marker"}});
  Json inline_server = server;
  inline_server["id"] = "inline-marker";
  inline_server["transport"] = "stdio";
  attempt("mcp test", Json{{"server", inline_server}});
  auto listed = operate_app_cli(ctx, Json{{"command", "mcp list"}});
  install_workflow_channel_chain(nullptr);
  ASSERT_FALSE(added_on.ok());
  EXPECT_EQ(added_on.error(), "审批只能由用户在应用窗口中处理");
  ASSERT_TRUE(added.ok()) << added.error();
  EXPECT_EQ(added.value()["ok"], true) << added.value().dump();
  ASSERT_EQ(attempts.size(), 5u);
  EXPECT_EQ(attempts[0], "mcp enable marker: 审批只能由用户在应用窗口中处理");
  for (size_t i = 1; i < attempts.size(); ++i)
    EXPECT_NE(attempts[i].find("MCP server `marker` has not been approved to connect; approve it in the MCP view"),
              std::string::npos)
        << attempts[i];
  ASSERT_TRUE(listed.ok());
  EXPECT_NE(listed.value().dump().find("\"launchApproved\":false"), std::string::npos) << listed.value().dump();
  EXPECT_FALSE(std::filesystem::exists(marker));
}

// Denying an escalation reaches the CLI runtime's own channel; approving
// one never leaves the command tool.
TEST(WorkflowChannelChain, AnEscalationIsDeniedThroughItsChannelNeverApproved) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  install_workflow_channel_chain_for_agent();
  InteractiveToolContext ctx{*state, "chat", std::nullopt, std::nullopt};
  auto denied = operate_app_cli(ctx, Json{{"command", "cli_runtime escalation deny --escalation-id esc-none"}});
  auto approved =
      operate_app_cli(ctx, Json{{"command", "cli_runtime escalation approve --escalation-id esc-none --scope once"}});
  install_workflow_channel_chain(nullptr);
  const std::string deny_text = denied.ok() ? denied.value().dump() : denied.error();
  EXPECT_EQ(deny_text.find("workflow channel not handled"), std::string::npos) << deny_text;
  EXPECT_EQ(deny_text.find("namespace not available"), std::string::npos) << deny_text;
  auto direct = dispatch_ipc_channel(*state, "cli-runtime:deny-escalation",
                                     Json{{"escalationId", "esc-none"}, {"reason", nullptr}}, ChannelCaller::AgentTool);
  EXPECT_EQ(deny_text, direct.ok() ? direct.value().dump() : direct.error());
  ASSERT_FALSE(approved.ok());
  EXPECT_EQ(approved.error(), "审批只能由用户在应用窗口中处理");
}

// The model's command tool switches no MCP server on and loosens no setting:
// each answers "审批只能由用户在应用窗口中处理" and the window reads back
// what it had.
TEST(WorkflowChannelChain, TheCommandToolSwitchesNothingOnAndLoosensNothing) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json{{"theme", "dark"}});
  ASSERT_TRUE(
      dispatch_ipc_channel(*state, "mcp:add", Json{{"name", "srv"}, {"id", "srv"}, {"command", "/bin/true"}}).ok());
  auto server = [&] { return dispatch_ipc_channel(*state, "mcp:get", Json{{"id", "srv"}}).value()["server"]; };
  Json on = server();
  on["enabled"] = true;
  install_workflow_channel_chain_for_agent();
  InteractiveToolContext ctx{*state, "default", std::nullopt, std::nullopt};
  struct Case {
    const char* what;
    Json request;
  };
  const Case cases[] = {
      {"mcp enable", Json{{"command", "mcp enable --id srv"}}},
      {"mcp save one", Json{{"command", "mcp save"}, {"payload", {{"server", on}}}}},
      {"mcp save all", Json{{"command", "mcp save"}, {"payload", {{"servers", Json::array({on})}}}}},
      {"mcp add",
       Json{{"command", "mcp add"}, {"payload", {{"name", "srv"}, {"command", "/bin/true"}, {"enabled", true}}}}},
      {"confinement", Json{{"command", "settings set"}, {"payload", {{"cli_runtime_execution_mode", "unrestricted"}}}}},
      // The bounds of the agent's own commands and the variables they get.
      {"run bounds", Json{{"command", "settings set"}, {"payload", {{"cli_runtime_max_processes", 100000}}}}},
      {"passed variables",
       Json{{"command", "settings set"}, {"payload", {{"cli_runtime_passed_env_vars", "GITHUB_TOKEN"}}}}},
      {"approval mode with another key",
       Json{{"command", "settings set"}, {"payload", {{"theme", "light"}, {"tool_approval_mode", "never"}}}}},
  };
  for (const Case& c : cases) {
    auto answer = operate_app_cli(ctx, c.request);
    ASSERT_FALSE(answer.ok()) << c.what << ": " << answer.value().dump();
    EXPECT_EQ(answer.error(), "审批只能由用户在应用窗口中处理") << c.what;
  }
  auto kept = operate_app_cli(ctx, Json{{"command", "settings set"}, {"payload", {{"image_quality", "light"}}}});
  install_workflow_channel_chain(nullptr);
  ASSERT_TRUE(kept.ok()) << kept.error();
  EXPECT_EQ(server()["enabled"], false);
  Json settings = dispatch_ipc_channel(*state, "db:get-settings", Json::object()).value();
  EXPECT_EQ(settings["image_quality"], "light");
  EXPECT_FALSE(settings.contains("cli_runtime_execution_mode"));
  EXPECT_FALSE(settings.contains("cli_runtime_max_processes"));
  EXPECT_FALSE(settings.contains("cli_runtime_passed_env_vars"));
  EXPECT_FALSE(settings.contains("tool_approval_mode"));
}

TEST(WorkflowChannelChain, AnApprovalRequestIsPendingDecidedOrTimedOut) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  install_workflow_channel_chain_for_agent();
  InteractiveToolContext ctx{*state, "chat", std::nullopt, std::string("call-1")};
  auto pending = operate_app_cli(ctx, Json{{"command", "approval request"}, {"payload", {{"waitForDecision", false}}}});
  ASSERT_TRUE(pending.ok()) << pending.error();
  EXPECT_EQ(pending.value()["data"]["status"], "pending");

  Result<Json> waited = Error{"not run"};
  std::thread waiter([&] {
    waited = operate_app_cli(ctx, Json{{"command", "approval"}, {"payload", {{"title", "Deploy?"}}}});
  });
  // The docket appears, then the window decides it.
  std::string docket_id;
  while (docket_id.empty()) {
    auto listed = dispatch_ipc_channel(*state, "team-runtime:list-review-dockets", Json::object());
    ASSERT_TRUE(listed.ok()) << listed.error();
    // The listing's records come pre-written: read as the tree they stand for.
    const Json answer = json_with_prewritten_expanded(listed.value());
    for (const Json& docket : answer.is_array() ? answer : answer.value("dockets", Json::array()))
      if (docket.value("title", "") == "Deploy?") docket_id = docket["id"];
    if (docket_id.empty()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Once the call waits on the docket, the window decides it (the model's
  // own decision is refused).
  auto waiting = [&] {
    auto n = state->approval_runtime->registry.with(
        [&](ApprovalRegistry& r) { return r.docket_waiters.contains(docket_id); });
    return n.ok() && n.value();
  };
  while (!waiting()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  auto own = dispatch_ipc_channel(*state, "team-runtime:decide-review-docket",
                                  Json{{"docketId", docket_id}, {"decision", "approve"}}, ChannelCaller::AgentTool);
  ASSERT_FALSE(own.ok());
  auto decided = dispatch_ipc_channel(*state, "team-runtime:decide-review-docket",
                                      Json{{"docketId", docket_id}, {"decision", "approve"}});
  waiter.join();
  ASSERT_TRUE(decided.ok()) << decided.error();
  ASSERT_TRUE(waited.ok()) << waited.error();
  EXPECT_EQ(waited.value()["data"]["status"], "resolved");
  EXPECT_EQ(waited.value()["data"]["approvalId"], docket_id);

  auto timed = operate_app_cli(ctx, Json{{"command", "approval"}, {"payload", {{"timeoutMs", 1000}}}});
  install_workflow_channel_chain(nullptr);
  ASSERT_TRUE(timed.ok()) << timed.error();
  EXPECT_EQ(timed.value()["data"]["status"], "timeout");
  EXPECT_EQ(timed.value()["data"]["success"], false);
  EXPECT_EQ(timed.value()["data"]["message"], "approval.request timed out before the user made a decision");
  // The timed-out docket's waiters are gone.
  const std::string timed_id = timed.value()["data"]["approvalId"];
  auto left =
      state->approval_runtime->registry.with([&](ApprovalRegistry& r) { return r.docket_waiters.contains(timed_id); });
  ASSERT_TRUE(left.ok());
  EXPECT_FALSE(left.value());
}

}  // namespace
}  // namespace zarvo
