// A chat turn with the session's own tool plan against the scripted model
// provider: the plan recorded and traced, Operate narrowed to the direct
// actions in the request, and a tool_search call answered from the policy.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "agent/openai_turn.h"
#include "app_state/store_access.h"
#include "app_state/store_save.h"
#include "llm_transport/chat_runtime_entries.h"
#include "records/session_runtime_records.h"
#include "support/fake_provider.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

using testing::FakeProvider;
using testing::FakeReply;
using Names = std::vector<std::string>;

const char* kSession = "s-plan";

FakeReply tool_call_reply(const std::string& name, const std::string& arguments) {
  return FakeReply::sse({testing::openai_tool_call_event(0, "call_1", name, arguments),
                         testing::openai_delta_event(Json::object(), "tool_calls"), testing::openai_done_event()});
}

FakeReply text_reply(const std::string& text) {
  return FakeReply::sse({testing::openai_delta_event({{"content", text}}),
                         testing::openai_delta_event(Json::object(), "stop"), testing::openai_done_event()});
}

const Json* tool_named(const Json& tools, const std::string& name) {
  for (const Json& tool : tools)
    if (tool["function"]["name"] == name) return &tool;
  return nullptr;
}

TEST(TurnToolPlan, ChatTurnOffersThePlanAndAnswersToolSearch) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  state->chat_runtime_state = make_chat_runtime_state();
  ASSERT_TRUE(testing::add_chat_session(*state, kSession, Json::object()));
  FakeProvider provider;
  provider.script({tool_call_reply("tool_search", "{\"query\":\"memory search\",\"limit\":3}"), text_reply("found")});

  ResolvedModelSettings settings;
  settings.protocol = "openai";
  settings.base_url = provider.base_url();
  settings.model = "gpt-4o";
  settings.api_key = "sk-test";
  OpenAiTurnHooks hooks;
  hooks.transport.sleep = [](std::chrono::milliseconds) {};
  ::testing::internal::CaptureStderr();
  auto reply =
      run_openai_turn_with(TurnLoopRequest{state.get(), kSession, settings, "find memory tools", std::nullopt, "chat"},
                           hooks);
  const std::string trace = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(reply.ok()) << reply.error();
  EXPECT_EQ(reply.value(), "found");

  // The plan: recorded once per request, traced on its own line.
  auto plans = with_store(*state, [](const AppStore& store) {
    std::vector<Json> out;
    for (const auto& checkpoint : store_list<SessionCheckpointRecord>(store))
      if (checkpoint.checkpoint_type == "tool_plan") out.push_back(checkpoint.payload);
    return out;
  });
  ASSERT_TRUE(plans.ok());
  ASSERT_EQ(plans.value().size(), 2u);
  const Json& plan = plans.value().front();
  EXPECT_EQ(plan["visibleTools"], Json({"Read", "List", "Search", "Write", "Operate", "shell", "tool_search"}));
  EXPECT_EQ(plan["directAppCliActions"].size(), 48u);
  EXPECT_EQ(plan["directAppCliActions"].back(), "manuscripts.writeCurrent");
  EXPECT_EQ(plan["deferredActionCount"], 21);
  EXPECT_EQ(plan["sessionId"], kSession);
  EXPECT_NE(trace.find("[tools][plan] " + json_compact_text(plan) + "\n"), std::string::npos) << trace;

  // The request: Operate's enums narrowed to what the direct actions map to.
  auto requests = provider.requests();
  ASSERT_EQ(requests.size(), 2u);
  const Json first = requests[0].json();
  const Json* operate = tool_named(first["tools"], "Operate");
  ASSERT_NE(operate, nullptr);
  const Json& resource = (*operate)["function"]["parameters"]["properties"]["resource"]["enum"];
  EXPECT_EQ(std::count(resource.begin(), resource.end(), Json("cli_runtime")), 1);
  EXPECT_EQ(std::count(resource.begin(), resource.end(), Json("subject")), 0);
  EXPECT_NE(tool_named(first["tools"], "tool_search"), nullptr);

  // The tool message (the search's answer under "data"): the three best
  // direct actions, since nothing deferred matched.
  const std::string content = requests[1].json()["messages"].back()["content"].get<std::string>();
  const Json envelope = Json::parse(content);
  const Json& answer = envelope["data"];
  Names found;
  for (const Json& hit : answer["directActions"]) found.push_back(hit["action"].get<std::string>());
  EXPECT_EQ(found, (Names{"memory.search", "assets.search", "memory.add"}));
  EXPECT_EQ(answer["deferredActions"], Json::array());
  EXPECT_EQ(answer["routerPlan"], plan["fingerprint"]);
  EXPECT_TRUE(wait_for_store_writer(*state, std::chrono::seconds(10)));
}

}  // namespace
}  // namespace zarvo
