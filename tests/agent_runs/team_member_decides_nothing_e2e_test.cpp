// A team member's tools through `zarvo --headless` and the scripted model: a
// real subagent child of "runtime:query" calls the command tool to switch on
// an MCP server the user left off; it answers "审批只能由用户在应用窗口中处理"
// and the window reads back what it had.
#include <gtest/gtest.h>

#include "agent_runs/headless_runs.h"
#include "support/fake_provider.h"
#include "support/official_chat_store.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

using testing::FakeProvider;
using testing::FakeReply;

FakeReply json_answer(const Json& value) { return FakeReply::json(testing::openai_json_answer(value.dump())); }

// Every tool result the model was sent, in order.
std::vector<std::string> tool_results(const FakeProvider& provider) {
  std::vector<std::string> out;
  for (const auto& request : provider.requests()) {
    Json body = request.json();
    if (!body.contains("messages")) continue;
    for (const Json& message : body["messages"])
      if (message.value("role", "") == "tool")
        out.push_back(message["content"].is_string() ? message["content"].get<std::string>() : message["content"].dump());
  }
  return out;
}

TEST(TeamMemberTools, DecideNothing) {
  testing::TempEnv env;
  FakeProvider provider;
  const Json add_call = {{"action", "mcp.add"}, {"payload", {{"name", "srv"}, {"command", "/bin/true"}, {"enabled", true}}}};
  const Json enable_call = {{"action", "mcp.enable"}, {"payload", {{"serverId", "srv"}}}};
  provider.script({json_answer({{"primary_intent", "knowledge_retrieval"},
                                {"recommended_role", "planner"},
                                {"requiresMultiAgent", true}}),
                   testing::openai_tool_call_reply("m_add", "workflow", add_call.dump()),
                   testing::openai_tool_call_reply("m_enable", "workflow", enable_call.dump()),
                   testing::openai_text_reply(Json{{"summary", "提纲"}}.dump()), testing::openai_text_reply("综合答复")});
  testing::write_official_chat_store(env, provider);

  testing::HeadlessRuns app;
  ASSERT_EQ(app.answer("mcp:add", Json{{"name", "srv"}, {"id", "srv"}, {"command", "/bin/true"}})["ok"], true);
  Json answer = app.value("runtime:query", Json{{"sessionId", "s-team"},
                                                {"message", "写一个短片"},
                                                {"metadata", {{"useRealSubagents", true},
                                                              {"subagentRoles", Json::array({"planner"})}}}});
  EXPECT_EQ(answer["response"], "综合答复") << answer.dump();
  Json server = app.value("mcp:get", Json{{"id", "srv"}})["server"];
  ASSERT_EQ(app.finish(), 0);

  // Switching a server on is refused; enabling one by name is refused, or,
  // where the member's turn only may find it first, not offered.
  const std::vector<std::string> results = tool_results(provider);
  ASSERT_GE(results.size(), 2u) << answer.dump();
  EXPECT_NE(results[0].find("审批只能由用户在应用窗口中处理"), std::string::npos) << results[0];
  for (const std::string& result : results)
    EXPECT_TRUE(result.find("审批只能由用户在应用窗口中处理") != std::string::npos ||
                result.find("ACTION_DEFERRED") != std::string::npos)
        << result;
  EXPECT_EQ(server["enabled"], false);
}

}  // namespace
}  // namespace zarvo
