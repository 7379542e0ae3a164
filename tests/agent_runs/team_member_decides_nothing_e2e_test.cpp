// A team member's tools through `zarvo --headless` and the scripted model: a
// real subagent child of "runtime:query" calls the command tool to switch on
// an MCP server the user left off; it answers "审批只能由用户在应用窗口中处理"
// and the window reads back what it had.
#include <gtest/gtest.h>

#include "agent_runs/headless_runs.h"
#include "support/fake_provider.h"
#include "support/official_chat_store.h"
#include "support/sent_tool_results.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

using testing::FakeProvider;
using testing::FakeReply;

FakeReply json_answer(const Json& value) { return FakeReply::json(testing::openai_json_answer(value.dump())); }

TEST(TeamMemberTools, DecideNothing) {
  testing::TempEnv env;
  FakeProvider provider;
  const Json add_call = {{"action", "mcp.add"},
                         {"payload", {{"name", "srv"}, {"command", "/bin/true"}, {"enabled", true}}}};
  const Json enable_call = {{"action", "mcp.enable"}, {"payload", {{"serverId", "srv"}}}};
  provider.script(
      {json_answer(
           {{"primary_intent", "knowledge_retrieval"}, {"recommended_role", "planner"}, {"requiresMultiAgent", true}}),
       testing::openai_tool_call_reply("m_add", "workflow", add_call.dump()),
       testing::openai_tool_call_reply("m_enable", "workflow", enable_call.dump()),
       testing::openai_text_reply(Json{{"summary", "提纲"}}.dump()), testing::openai_text_reply("综合答复")});
  testing::write_official_chat_store(env, provider);

  testing::HeadlessRuns app;
  ASSERT_EQ(app.answer("mcp:add", Json{{"name", "srv"}, {"id", "srv"}, {"command", "/bin/true"}})["ok"], true);
  Json answer =
      app.value("runtime:query",
                Json{{"sessionId", "s-team"},
                     {"message", "写一个短片"},
                     {"metadata", {{"useRealSubagents", true}, {"subagentRoles", Json::array({"planner"})}}}});
  EXPECT_EQ(answer["response"], "综合答复") << answer.dump();
  Json server = app.value("mcp:get", Json{{"id", "srv"}})["server"];
  ASSERT_EQ(app.finish(), 0);

  // Switching a server on is refused; enabling one by name is refused, or,
  // where the member's turn only may find it first, not offered.
  const auto results = testing::sent_tool_results(provider);
  ASSERT_TRUE(results.contains("m_add") && results.contains("m_enable")) << answer.dump();
  EXPECT_NE(results.at("m_add").find("审批只能由用户在应用窗口中处理"), std::string::npos) << results.at("m_add");
  const std::string& enabled = results.at("m_enable");
  EXPECT_TRUE(enabled.find("审批只能由用户在应用窗口中处理") != std::string::npos ||
              enabled.find("ACTION_DEFERRED") != std::string::npos)
      << enabled;
  EXPECT_EQ(server["enabled"], false);
}

}  // namespace
}  // namespace zarvo
