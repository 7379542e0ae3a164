// The tool router seen from outside: a chat message sent to
// `zarvo --headless` against the scripted model provider, whose model calls
// tools the session's policy does not offer. Each call comes back to the
// model as the router's coded refusal, stamped with the turn's tool plan.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "support/fake_provider.h"
#include "support/headless_child.h"
#include "support/official_chat_store.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

using testing::FakeProvider;
using testing::FakeReply;

TEST(ToolRouterE2e, RefusalsReachTheModel) {
  testing::TempEnv env;
  FakeProvider provider;
  provider.script(
      {FakeReply::sse(
           {testing::openai_tool_call_event(0, "call_mcp", "read_mcp_resource",
                                            Json{{"serverId", "s"}, {"uri", "file:///x"}}.dump()),
            testing::openai_tool_call_event(1, "call_action", "workflow", Json{{"action", "spaces.nowhere"}}.dump()),
            testing::openai_tool_call_event(2, "call_write", "Write",
                                            Json{{"path", "notes.md"}, {"content", "c"}}.dump()),
            testing::openai_delta_event(Json::object(), "tool_calls"), testing::openai_done_event()}),
       FakeReply::sse({testing::openai_delta_event({{"content", "done"}}),
                       testing::openai_delta_event(Json::object(), "stop"), testing::openai_done_event()}),
       FakeReply::json(testing::openai_json_answer("{\"title\":\"router\"}"))});
  testing::write_official_chat_store(env, provider);
  testing::HeadlessRun run = testing::run_headless(ZARVO_PROGRAM, testing::chat_send_line(1, "s-router", "go"));
  ASSERT_EQ(run.exit_code, 0) << run.out;

  const auto requests = provider.requests();
  ASSERT_GE(requests.size(), 2u) << run.out;
  std::map<std::string, Json> refusals;  // by tool call id
  const Json second = requests[1].json();
  for (const Json& message : second["messages"]) {
    if (message["role"] != "tool") continue;
    refusals[message.value("tool_call_id", "")] = Json::parse(message["content"].get<std::string>(), nullptr, false);
  }
  ASSERT_EQ(refusals.size(), 3u) << requests[1].body;

  // Without MCP servers the resource tools do not exist.
  EXPECT_EQ(refusals["call_mcp"]["error"]["code"], "TOOL_NOT_AVAILABLE") << refusals["call_mcp"];
  EXPECT_EQ(refusals["call_mcp"]["tool"], "read_mcp_resource");
  // An action the chat mode does not offer, with the actions it does.
  const Json& action = refusals["call_action"];
  EXPECT_EQ(action["error"]["code"], "ACTION_NOT_AVAILABLE") << action;
  EXPECT_EQ(action["action"], "spaces.nowhere");
  EXPECT_EQ(action["error"]["details"]["runtimeMode"], "team");
  EXPECT_FALSE(action["error"]["details"]["directActions"].empty());
  // A Write outside the manuscripts becomes a command line, which sessions may not send.
  EXPECT_EQ(refusals["call_write"]["error"]["code"], "LEGACY_COMMAND_DISABLED") << refusals["call_write"];

  // Every refusal names the same plan.
  const Json fingerprint = action["error"]["details"]["toolPlanFingerprint"];
  ASSERT_TRUE(fingerprint.is_string());
  EXPECT_EQ(fingerprint.get<std::string>().size(), 16u);
  for (const auto& [id, refusal] : refusals) {
    EXPECT_EQ(refusal["ok"], false) << id;
    EXPECT_EQ(refusal["error"]["details"]["toolPlanFingerprint"], fingerprint) << id;
  }
}

}  // namespace
}  // namespace zarvo
