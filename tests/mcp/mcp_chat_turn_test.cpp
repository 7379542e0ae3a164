// A chat turn of `zarvo --headless` against the scripted model calls the
// trial server's tools by their model-facing names: a read-only tool runs
// and its text goes back to the model; an unannotated one is refused with
// "MCP_APPROVAL_REQUIRED" (it counts as destructive) until the user confirms.
// The everything server lists too many tools to offer them all: its echo is
// deferred until the model's tool search finds it, and callable from then
// on, in that turn and the session's next.
#include <gtest/gtest.h>

#include <algorithm>

#include "mcp/mcp_launch_approval.h"
#include "support/chat_model_store.h"
#include "support/fake_provider.h"
#include "support/headless_child.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

const char* kSession = "s-mcp";

// The store's one MCP server, enabled, run by node with these arguments, and
// the user's approval of its launch.
void add_approved_server(const testing::TempEnv& env, const std::string& name, std::vector<std::string> args) {
  McpServerRecord server;
  server.id = name;
  server.name = name;
  server.enabled = true;
  server.transport = "stdio";
  server.command = "node";
  server.args = std::move(args);
  const auto store_path = env.app_data() / "zarvo-state.json";
  Json store = Json::parse(testing::read_file(store_path));
  store["mcpServers"] = Json::array({record_to_value(server)});
  testing::write_file(store_path, store.dump());
  ASSERT_TRUE(approve_mcp_server_launch(server).ok());
}

// The last message of each request that offered tools, with the names of
// the tools it offered.
struct OfferedRequest {
  Json last;
  std::vector<std::string> tools;
};

std::vector<OfferedRequest> offered_requests(const testing::FakeProvider& provider) {
  std::vector<OfferedRequest> out;
  for (const auto& request : provider.requests()) {
    const Json body = request.json();
    if (!body.contains("tool_choice")) continue;
    OfferedRequest offered{body["messages"].back(), {}};
    for (const Json& tool : body.value("tools", Json::array()))
      offered.tools.push_back(tool["function"].value("name", ""));
    out.push_back(std::move(offered));
  }
  return out;
}

bool offers(const OfferedRequest& request, const std::string& name) {
  return std::find(request.tools.begin(), request.tools.end(), name) != request.tools.end();
}

TEST(McpChatTurn, TheModelCallsTrialToolsByTheirNames) {
  testing::TempEnv env;
  testing::FakeProvider provider;
  provider.script({testing::openai_tool_call_reply("c1", "mcp__trial__echo", R"({"message":"hi"})"),
                   testing::openai_tool_call_reply("c2", "mcp__trial__unannotated", "{}"),
                   testing::openai_text_reply("完成")});
  testing::write_chat_model_store(env, {provider.base_url(), "sk-mcp", "gpt-4o", kSession});
  add_approved_server(env, "trial", {std::string(ZARVO_MCP_FIXTURES) + "/trial_server.mjs"});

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

TEST(McpChatTurn, ADeferredToolTheSearchFoundIsCalledInThisTurnAndTheNext) {
  testing::TempEnv env;
  testing::FakeProvider provider;
  const Json echo = Json{{"message", "hello from zarvo"}};
  provider.script({testing::openai_tool_call_reply("c1", "mcp__everything__echo", echo.dump()),
                   testing::openai_tool_call_reply("c2", "tool_search", R"({"query":"echo"})"),
                   testing::openai_tool_call_reply("c3", "mcp__everything__echo", echo.dump()),
                   testing::openai_text_reply("完成"),
                   testing::openai_tool_call_reply("c4", "mcp__everything__echo", R"({"message":"again"})"),
                   testing::openai_text_reply("好")});
  testing::write_chat_model_store(env, {provider.base_url(), "sk-mcp", "gpt-4o", kSession});
  add_approved_server(env, "everything",
                      {std::string(ZARVO_MCP_FIXTURES) +
                           "/node_modules/@modelcontextprotocol/server-everything/dist/index.js",
                       "stdio"});

  testing::HeadlessRun run = testing::send_chat_message(ZARVO_PROGRAM, kSession, "echo something");
  ASSERT_EQ(run.exit_code, 0) << run.out;
  std::vector<OfferedRequest> requests = offered_requests(provider);
  ASSERT_EQ(requests.size(), 4u) << run.out;
  EXPECT_FALSE(offers(requests[0], "mcp__everything__echo"));
  EXPECT_TRUE(offers(requests[0], "tool_search"));
  EXPECT_NE(requests[1].last.dump().find("TOOL_DEFERRED"), std::string::npos) << requests[1].last;

  const Json found = Json::parse(requests[2].last["content"].get<std::string>());
  bool echo_found = false;
  for (const Json& hit : found["data"].value("mcpTools", Json::array())) {
    if (hit["name"] != "mcp__everything__echo") continue;
    echo_found = true;
    EXPECT_EQ(hit["availableThisTurn"], true) << hit;
  }
  EXPECT_TRUE(echo_found) << found;
  EXPECT_TRUE(offers(requests[2], "mcp__everything__echo"));
  EXPECT_NE(requests[3].last["content"].get<std::string>().find("Echo: hello from zarvo"), std::string::npos)
      << requests[3].last;

  // The session's next turn offers the tool from its first request.
  const size_t before = requests.size();
  run = testing::send_chat_message(ZARVO_PROGRAM, kSession, "once more");
  ASSERT_EQ(run.exit_code, 0) << run.out;
  requests = offered_requests(provider);
  ASSERT_EQ(requests.size(), before + 2) << run.out;
  EXPECT_TRUE(offers(requests[before], "mcp__everything__echo"));
  EXPECT_NE(requests[before + 1].last["content"].get<std::string>().find("Echo: again"), std::string::npos)
      << requests[before + 1].last;
}

}  // namespace
}  // namespace zarvo
