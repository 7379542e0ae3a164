// The in-process team run against the scripted model, and the readers of its
// result: role choice, role outputs, the review verdict and the sections.
#include <gtest/gtest.h>

#include "app_state/app_state.h"
#include "agent_runs/subagent_orchestration.h"
#include "support/fake_provider.h"
#include "support/recording_sink.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo::testing {
namespace {

Json model_settings(const std::string& endpoint) {
  return {{"api_endpoint", endpoint}, {"model_name", "m-chat"}, {"api_key", "sk-test"}};
}

FakeReply json_answer(const std::string& content) { return FakeReply::json(openai_json_answer(content)); }

std::vector<Json> subagent_started(const RecordingSink& sink) {
  std::vector<Json> out;
  for (const auto& event : sink.named("runtime:event")) {
    Json envelope = event.payload();
    if (envelope.value("eventType", "") == "runtime:subagent-started") out.push_back(envelope);
  }
  return out;
}

TEST(OrchestrationRoles, ByIntentElseTheRecommendedRole) {
  const std::pair<Json, std::vector<std::string>> cases[] = {
      {{{"intent", " automation "}}, {"planner", "ops-coordinator", "reviewer"}},
      {{{"intent", "memory_maintenance"}}, {"planner", "ops-coordinator", "reviewer"}},
      {{{"intent", "cover_generation"}}, {"planner", "researcher", "image-director", "reviewer"}},
      {{{"intent", "manuscript_creation"}}, {"planner", "researcher", "copywriter", "reviewer"}},
      {{{"intent", "knowledge_retrieval"}}, {"planner", "researcher", "reviewer"}},
      {{{"intent", "discussion"}, {"recommendedRole", " copywriter "}}, {"copywriter"}},
      {{{"intent", "discussion"}, {"recommendedRole", "  "}}, {"planner"}},
      {Json::object(), {"planner"}},
  };
  for (const auto& [route, roles] : cases) EXPECT_EQ(orchestration_roles_for_route(route), roles) << route.dump();
}

TEST(RoleOutput, KeysAndTheirDefaults) {
  Json bare = role_output_from_answer("planner", Json::parse(R"({"summary": "  "})"), "raw answer");
  EXPECT_EQ(bare, Json::parse(R"({"roleId": "planner", "summary": "raw answer", "artifact": null, "handoff": null,
      "risks": [], "issues": [], "learningCandidates": [], "approved": true})"));
  Json full = role_output_from_answer(
      "reviewer", Json::parse(R"({"summary": " ok ", "artifact": " a ", "handoff": 3, "risks": "some", "issues": ["x"],
                      "learning_candidates": ["snake"], "approved": "no"})"),
      "raw");
  EXPECT_EQ(full["summary"], "ok");
  EXPECT_EQ(full["artifact"], "a");
  EXPECT_EQ(full["handoff"], nullptr);
  EXPECT_EQ(full["risks"], "some");
  EXPECT_EQ(full["learningCandidates"], Json::array({"snake"}));
  EXPECT_EQ(full["approved"], "no");
  Json both =
      role_output_from_answer("x",
                              Json::parse(R"({"learningCandidates": ["camel"], "learning_candidates": ["snake"]})"),
                              "r");
  EXPECT_EQ(both["learningCandidates"], Json::array({"camel"}));
  EXPECT_EQ(role_output_from_answer("x", Json::array({1}), "r")["summary"], "r");
  EXPECT_EQ(parsed_answer_or_fallback("no json here"),
            Json::parse(R"({"summary": "no json here", "artifact": "", "handoff": "", "risks": []})"));
}

TEST(ReviewRequiresRepair, FirstReviewerDecides) {
  const std::pair<const char*, bool> cases[] = {
      {R"({"outputs": []})", false},
      {R"({"outputs": {}})", false},
      {R"({"promptSection": "subagent prompt unavailable", "outputs": []})", false},
      {R"({"outputs": [{"roleId": "planner", "approved": false}]})", false},
      {R"({"outputs": [{"roleId": "reviewer", "approved": false}]})", true},
      {R"({"outputs": [{"roleId": "review_agent", "issues": ["gap"]}]})", true},
      {R"({"outputs": [{"roleId": "reviewer", "issues": [], "approved": true}]})", false},
      {R"({"outputs": [{"roleId": "reviewer", "issues": "none"}]})", false},
      {R"({"outputs": [{"roleId": "reviewer"}, {"roleId": "reviewer", "approved": false}]})", false},
      {R"({"outputs": [{"roleId": " reviewer", "approved": false}]})", false},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(review_requires_repair(Json::parse(text)), expected) << text;
  EXPECT_FALSE(review_requires_repair(std::nullopt));
}

TEST(AppendRoleSections, ArtifactElseSummaryAndOnlyNamedRoles) {
  std::string out = "head\n";
  append_role_sections(out, Json::parse(R"([{"roleId": " planner ", "artifact": " plan ", "summary": "s"},
      {"roleId": "reviewer", "artifact": " ", "summary": " fine "}, {"roleId": "  ", "summary": "x"},
      {"summary": "y"}, {"roleId": "empty"}])"));
  EXPECT_EQ(out, "head\n## planner\n\nplan\n\n## reviewer\n\nfine\n\n## empty\n\n\n\n");
  std::string none;
  append_role_sections(none, Json::array());
  EXPECT_EQ(none, "");
}

TEST(RunSubagentOrchestration, RolesInTurnEachSeeingTheEarlierOutputs) {
  TempEnv env;
  FakeProvider provider;
  provider.script({json_answer(R"({"summary": "planned", "artifact": "steps"})"), json_answer("not json at all"),
                   json_answer(R"({"summary": "checked", "approved": false, "issues": ["gap"]})")});
  auto app = make_test_app_state(env, model_settings(provider.base_url()));
  ScopedRecordingSink sink;
  IntentRoute route;
  route.intent = "automation";
  route.goal = "keep the notes tidy";
  route.required_capabilities = {"memory"};
  auto result = run_subagent_orchestration(*app, model_settings(provider.base_url()), "background-maintenance",
                                           "task-1", std::string("s-1"), route, "tidy up");
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ((*result)["promptSection"], "subagent orchestration completed");
  const Json& outputs = (*result)["outputs"];
  ASSERT_EQ(outputs.size(), 3u);
  EXPECT_EQ(outputs[0]["roleId"], "planner");
  EXPECT_EQ(outputs[1]["roleId"], "ops-coordinator");
  EXPECT_EQ(outputs[1]["summary"], "not json at all");
  EXPECT_EQ(outputs[2]["roleId"], "reviewer");
  EXPECT_TRUE(review_requires_repair(*result));

  auto requests = provider.requests();
  ASSERT_EQ(requests.size(), 3u);
  Json first = requests[0].json();
  EXPECT_EQ(first["messages"][1]["content"], "用户请求：tidy up\n任务目标：keep the notes tidy");
  EXPECT_EQ(first["response_format"], (Json{{"type", "json_object"}}));
  const std::string system0 = first["messages"][0]["content"];
  EXPECT_NE(system0.find("你是任务规划者"), std::string::npos);
  EXPECT_NE(system0.find("[\"memory\"]"), std::string::npos);
  EXPECT_NE(system0.find("task-1"), std::string::npos);
  EXPECT_EQ(system0.find("{{"), std::string::npos);
  const std::string system2 = requests[2].json()["messages"][0]["content"];
  EXPECT_NE(system2.find("\"summary\":\"planned\""), std::string::npos);
  EXPECT_NE(system2.find("not json at all"), std::string::npos);

  auto started = subagent_started(*sink);
  ASSERT_EQ(started.size(), 3u);
  EXPECT_EQ(started[0]["taskId"], "task-1");
  EXPECT_EQ(started[0]["sessionId"], "s-1");
  EXPECT_NE(started[1]["payload"].dump().find("ops-coordinator"), std::string::npos);
}

TEST(RunSubagentOrchestration, UnknownRoleRunsAsTheFallbackButStartsUnderItsOwnId) {
  TempEnv env;
  FakeProvider provider;
  provider.script({json_answer(R"({"summary": "done"})")});
  auto app = make_test_app_state(env, Json::object());
  ScopedRecordingSink sink;
  IntentRoute route;
  route.intent = "discussion";
  route.recommended_role = "writer";
  auto result =
      run_subagent_orchestration(*app, model_settings(provider.base_url()), "chat", "t", std::nullopt, route, "hi");
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ((*result)["outputs"][0]["roleId"], "ops-coordinator");
  auto started = subagent_started(*sink);
  ASSERT_EQ(started.size(), 1u);
  EXPECT_NE(started[0]["payload"].dump().find("\"writer\""), std::string::npos);
}

TEST(RunSubagentOrchestration, ModelFailureAndCancelEndTheRun) {
  TempEnv env;
  auto app = make_test_app_state(env, Json::object());
  IntentRoute route;
  route.intent = "knowledge_retrieval";
  auto no_model = run_subagent_orchestration(*app, model_settings(""), "chat", "t", std::nullopt, route, "q");
  EXPECT_EQ(no_model.error(), "当前未配置可用模型");

  FakeProvider provider;
  provider.script({json_answer(R"({"summary": "one"})"), json_answer(R"({"summary": "two"})")});
  int asked = 0;
  ScopedRecordingSink sink;
  auto cancelled = run_subagent_orchestration(*app, model_settings(provider.base_url()), "chat", "t", std::nullopt,
                                              route, "q", [&] { return ++asked > 1; });
  EXPECT_EQ(cancelled.error(), "subagent orchestration cancelled");
  EXPECT_EQ(provider.requests().size(), 1u);
  EXPECT_EQ(subagent_started(*sink).size(), 1u);
}

}  // namespace
}  // namespace zarvo::testing
