// A turn's MCP tool calls against the trial server: the tool routed by its
// model-facing name, an annotated read-only tool run at once, an
// unannotated one (destructive, as MCP assumes) refused until confirmed.
#include <gtest/gtest.h>

#include "app_state/approval_access.h"
#include "app_state/store_access.h"
#include "mcp/mcp_launch_approval.h"
#include "mcp/mcp_manager.h"
#include "support/recording_sink.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "tools/executor/mcp_tool_call.h"
#include "tools/tool_route.h"

namespace zarvo {
namespace {

const std::string kFixtures = ZARVO_MCP_FIXTURES;

TEST(McpToolRoute, ApprovalOfAnUnannotatedTool) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  testing::ScopedRecordingSink sink;
  ASSERT_TRUE(testing::add_chat_session(*state, "s1", Json::object()));
  McpServerRecord server;
  server.id = "trial";
  server.name = "trial";
  server.enabled = true;
  server.transport = "stdio";
  server.command = "node";
  server.args = std::vector<std::string>{kFixtures + "/trial_server.mjs"};
  ASSERT_TRUE(edit_store(*state, [&](AppStore& store) {
    store_list<McpServerRecord>(store).push_back(server);
    return true;
  }));
  ASSERT_TRUE(approve_mcp_server_launch(server).ok());
  const InteractiveToolContext ctx{*state, "chat", std::string("s1"), std::string("c1")};

  auto run = [&](const std::string& name, const Json& arguments) -> Result<Json> {
    auto routed = dispatch_routed_tool_call(ctx, name, arguments);
    if (!routed.ok()) return std::move(routed).take_error();
    if (!routed.value().mcp_tool) return make_error("not routed to an MCP tool");
    return run_mcp_tool_call(ctx, *routed.value().mcp_tool, routed.value());
  };

  auto echoed = run("mcp__trial__echo", Json{{"message", "hi"}});
  ASSERT_TRUE(echoed.ok()) << echoed.error();
  EXPECT_EQ(echoed.value()["response"]["result"]["content"][0]["text"], "Echo: hi");

  auto refused = run("mcp__trial__unannotated", Json::object());
  ASSERT_FALSE(refused.ok());
  const Json refusal = Json::parse(refused.error());
  EXPECT_EQ(refusal["error"]["code"], "MCP_APPROVAL_REQUIRED");
  ASSERT_TRUE(resolve_runtime_approval(*state, "mcp:trial:unannotated:c1", true).ok());
  auto confirmed = run("mcp__trial__unannotated", Json::object());
  ASSERT_TRUE(confirmed.ok()) << confirmed.error();
  EXPECT_EQ(confirmed.value()["response"]["result"]["content"][0]["text"], "unannotated ran");
  ASSERT_TRUE(disconnect_all_mcp_sessions(*state).ok());
}

}  // namespace
}  // namespace zarvo
