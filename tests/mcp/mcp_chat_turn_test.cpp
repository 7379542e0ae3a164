// A chat turn of `zarvo --headless` against the scripted model calls the
// trial server's tools by their model-facing names: a read-only tool runs
// and its text goes back to the model; an unannotated one is refused with
// "MCP_APPROVAL_REQUIRED" (it counts as destructive) until the user confirms.
#include <gtest/gtest.h>

#include "mcp/mcp_launch_approval.h"
#include "support/chat_model_store.h"
#include "support/fake_provider.h"
#include "support/headless_child.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

const char* kSession = "s-mcp";

TEST(McpChatTurn, TheModelCallsTrialToolsByTheirNames) {
  testing::TempEnv env;
  testing::FakeProvider provider;
  provider.script({testing::openai_tool_call_reply("c1", "mcp__trial__echo", R"({"message":"hi"})"),
                   testing::openai_tool_call_reply("c2", "mcp__trial__unannotated", "{}"),
                   testing::openai_text_reply("完成")});
  testing::write_chat_model_store(env, {provider.base_url(), "sk-mcp", "gpt-4o", kSession});
  McpServerRecord trial;
  trial.id = "trial";
  trial.name = "trial";
  trial.enabled = true;
  trial.transport = "stdio";
  trial.command = "node";
  trial.args = std::vector<std::string>{std::string(ZARVO_MCP_FIXTURES) + "/trial_server.mjs"};
  const auto store_path = env.app_data() / "zarvo-state.json";
  Json store = Json::parse(testing::read_file(store_path));
  store["mcpServers"] = Json::array({record_to_value(trial)});
  testing::write_file(store_path, store.dump());
  ASSERT_TRUE(approve_mcp_server_launch(trial).ok());

  testing::HeadlessRun run = testing::send_chat_message(ZARVO_PROGRAM, kSession, "用一下工具");
  ASSERT_EQ(run.exit_code, 0) << run.out;
  std::vector<Json> tool_messages;
  bool offered = false;
  for (const auto& request : provider.requests()) {
    const Json body = request.json();
    if (!body.contains("tool_choice")) continue;
    for (const Json& tool : body.value("tools", Json::array()))
      offered = offered || tool.dump().find("mcp__trial__echo") != std::string::npos;
    if (body["messages"].back()["role"] == "tool") tool_messages.push_back(body["messages"].back());
  }
  EXPECT_TRUE(offered);
  ASSERT_EQ(tool_messages.size(), 2u) << run.out;
  EXPECT_NE(tool_messages[0]["content"].get<std::string>().find("Echo: hi"), std::string::npos) << tool_messages[0];
  EXPECT_NE(tool_messages[1]["content"].get<std::string>().find("MCP_APPROVAL_REQUIRED"), std::string::npos)
      << tool_messages[1];
  EXPECT_EQ(tool_messages[1]["content"].get<std::string>().find("unannotated ran"), std::string::npos);
}

}  // namespace
}  // namespace zarvo
