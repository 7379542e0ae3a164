// The turn's tool plan seen from outside: a chat message sent to `zarvo
// --headless` against the scripted model provider. The request offers the
// chat policy's tools, the model's tool_search call is answered from it, and
// the plan is stored with the session.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app_state/session_files.h"
#include "support/fake_provider.h"
#include "support/headless_child.h"
#include "support/official_chat_store.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

using testing::FakeProvider;
using testing::FakeReply;
using Names = std::vector<std::string>;

Names function_names(const Json& tools) {
  Names names;
  for (const Json& tool : tools) names.push_back(tool["function"]["name"].get<std::string>());
  return names;
}

TEST(ToolPlanE2e, ChatTurnOffersThePolicyAndSearchesIt) {
  testing::TempEnv env;
  FakeProvider provider;
  provider.script(
      {FakeReply::sse(
           {testing::openai_tool_call_event(0, "call_1", "tool_search", "{\"query\":\"memory search\",\"limit\":3}"),
            testing::openai_delta_event(Json::object(), "tool_calls"), testing::openai_done_event()}),
       FakeReply::sse({testing::openai_delta_event({{"content", "found them"}}),
                       testing::openai_delta_event(Json::object(), "stop"), testing::openai_done_event()}),
       FakeReply::json(testing::openai_json_answer("{\"title\":\"memory tools\"}"))});
  testing::write_official_chat_store(env, provider);
  const auto store_path = env.app_data() / "zarvo-state.json";

  testing::HeadlessRun run = testing::run_headless(ZARVO_PROGRAM, testing::chat_send_line(1, "s-e2e", "找记忆工具"));
  ASSERT_EQ(run.exit_code, 0) << run.out;

  const std::vector<testing::RecordedRequest> requests = provider.requests();
  ASSERT_GE(requests.size(), 2u) << run.out;
  const Json first = requests[0].json();
  const Names offered = function_names(first["tools"]);
  ASSERT_FALSE(offered.empty());
  EXPECT_EQ(offered.back(), "tool_search");
  for (const Json& tool : first["tools"]) {
    if (tool["function"]["name"] != "Operate") continue;
    const Json& operation = tool["function"]["parameters"]["properties"]["operation"]["enum"];
    // "export" is only in the unnarrowed list.
    EXPECT_EQ(std::count(operation.begin(), operation.end(), Json("export")), 0) << operation;
  }

  const Json tool_message = requests[1].json()["messages"].back();
  EXPECT_EQ(tool_message["role"], "tool");
  const Json answer = Json::parse(tool_message["content"].get<std::string>())["data"];
  Names found;
  for (const Json& hit : answer["directActions"]) found.push_back(hit["action"].get<std::string>());
  EXPECT_EQ(found, (Names{"memory.search", "assets.search", "memory.add"}));

  auto entries = read_session_file(store_path, "s-e2e");
  ASSERT_TRUE(entries.ok()) << entries.error();
  std::optional<Json> stored_plan;
  for (const SessionFileEntry& entry : entries.value())
    if (const auto* checkpoint = std::get_if<SessionCheckpointRecord>(&entry))
      if (checkpoint->checkpoint_type == "tool_plan" && !stored_plan) stored_plan = checkpoint->payload;
  const Json* plan = stored_plan ? &*stored_plan : nullptr;
  ASSERT_NE(plan, nullptr);
  EXPECT_EQ((*plan)["visibleTools"].size(), 7u);
  EXPECT_EQ((*plan)["directAppCliActions"].size(), 48u);
  EXPECT_EQ((*plan)["directAppCliActions"][0], "web.fetch");
  EXPECT_EQ((*plan)["deferredActionCount"], 21);
  EXPECT_EQ((*plan)["runtimeMode"], "team");
}

}  // namespace
}  // namespace zarvo
