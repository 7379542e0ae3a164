// The provider turn entry, the one-shot completions against the scripted
// provider, and intent routing with and without the model.
#include <gtest/gtest.h>

#include <future>
#include <optional>

#include "agent/provider_turn.h"
#include "agent/turn_loop_entry.h"
#include "ai_model_manager/official_ai_source.h"
#include "app_state/app_state.h"
#include "app_state/app_store.h"
#include "app_state/auth_runtime_record.h"
#include "app_state/store_access.h"
#include "llm_transport/chat_runtime_entries.h"
#include "llm_transport/intent_routing.h"
#include "llm_transport/one_shot.h"
#include "llm_transport/turn_model_settings.h"
#include "official_support/one_shot_calls.h"
#include "support/fake_provider.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo::testing {
namespace {

Json legacy_settings(const std::string& endpoint) {
  return {{"api_endpoint", endpoint},
          {"model_name", "m-chat"},
          {"model_name_knowledge", "m-knowledge"},
          {"api_key", "sk-legacy"},
          {"reasoning_effort", " HIGH "}};
}

struct LoopSpy {
  std::vector<TurnLoopRequest> calls;
  std::vector<Result<std::string>> answers;
  TurnLoops loops() {
    TurnLoops l;
    auto run = [this](const TurnLoopRequest& r) -> Result<std::string> {
      calls.push_back(r);
      Result<std::string> answer = answers.empty() ? Result<std::string>(Error{"no answer"}) : answers.front();
      if (!answers.empty()) answers.erase(answers.begin());
      return answer;
    };
    l.openai = l.anthropic = l.gemini = run;
    return l;
  }
};

TEST(ProviderTurn, PresetReplyHandleAndMissingModel) {
  AppState app;
  PreparedTurn turn{"s-1", "chat", legacy_settings("")};
  auto preset = run_provider_turn(nullptr, turn, "hi", std::nullopt, std::nullopt, std::string("welcome"));
  ASSERT_TRUE(preset.ok());
  EXPECT_EQ(preset->reply, "welcome");
  EXPECT_FALSE(preset->outside_wander);
  EXPECT_EQ(run_provider_turn(nullptr, turn, "hi", std::nullopt, std::nullopt, std::nullopt).error(),
            "App handle unavailable for runtime execution");
  EXPECT_EQ(run_provider_turn(&app, turn, "hi", std::nullopt, std::nullopt, std::nullopt).error(),
            "当前未配置可用模型");
}

// Signed in, with no model in the settings the turn read, while the
// refresh of the account data runs (it brings the model list that builds
// the official source): the turn waits for it and runs on the model it
// brought. A cancel ends a wait for a refresh that does not end.
TEST(ProviderTurn, SignedInWithoutAModelTheTurnWaitsForTheRunningRefresh) {
  auto signed_in_state = [](const TempEnv& env) {
    auto state = make_test_app_state(env, Json::object());
    EXPECT_TRUE(state->auth_runtime.with([](AuthRuntime& runtime) { runtime.refresh_token = "rt-test"; }).ok());
    state->official_refresh_running = true;
    return state;
  };
  TempEnv env;
  auto state = signed_in_state(env);
  ASSERT_TRUE(edit_store(*state, [](AppStore& store) {
    build_official_ai_source(store.settings, {Json{{"id", "official-chat"}, {"capabilities", {"chat"}}}}, true);
    return true;
  }));
  LoopSpy spy;
  spy.answers = {std::string("来了")};
  PreparedTurn turn{"s-wait", "chat", Json::object()};
  auto reply = std::async(std::launch::async, [&] {
    return run_provider_turn(state.get(), turn, "hi", std::nullopt, std::nullopt, std::nullopt, spy.loops());
  });
  state->official_refresh_running = false;
  auto outcome = reply.get();
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  ASSERT_EQ(spy.calls.size(), 1u);
  EXPECT_EQ(spy.calls[0].settings.model, "official-chat");

  TempEnv other;
  auto waiting = signed_in_state(other);
  ASSERT_TRUE(begin_chat_runtime_entry(*waiting, "s-cancel").ok());
  LoopSpy none;
  PreparedTurn cancelled{"s-cancel", "chat", Json::object()};
  auto stopped = std::async(std::launch::async, [&] {
    return run_provider_turn(waiting.get(), cancelled, "hi", std::nullopt, std::nullopt, std::nullopt, none.loops());
  });
  ASSERT_TRUE(end_chat_runtime_entry(*waiting, "s-cancel").ok());
  EXPECT_EQ(stopped.get().error(), "当前未配置可用模型");
  EXPECT_TRUE(none.calls.empty());
  EXPECT_TRUE(waiting->official_refresh_running.load());
  waiting->official_refresh_running = false;
}

TEST(ProviderTurn, AStateWithoutAStoreEndsTheOpenAiTurnWithAnError) {
  AppState app;
  FakeProvider provider;
  PreparedTurn turn{"s-1", "chat", legacy_settings(provider.base_url())};
  auto outcome = run_provider_turn(&app, turn, "hi", std::nullopt, std::nullopt, std::nullopt);
  ASSERT_FALSE(outcome.ok());
  EXPECT_EQ(outcome.error(), "interactive runtime has no application store");
  EXPECT_EQ(provider.request_count(), 0u);
}

TEST(ProviderTurn, AStateWithoutAStoreEndsTheCurlTurnsWithTheSameError) {
  AppState app;
  FakeProvider provider;
  for (const char* protocol : {"anthropic", "gemini"}) {
    ResolvedModelSettings settings{protocol, provider.base_url(), "m-chat", std::string("sk-test"), std::nullopt};
    TurnLoopRequest request{&app, "s-1", settings, "hi", std::nullopt, "chat"};
    auto outcome = std::string(protocol) == "anthropic" ? run_anthropic_turn(request) : run_gemini_turn(request);
    ASSERT_FALSE(outcome.ok()) << protocol;
    EXPECT_EQ(outcome.error(), "interactive runtime has no application store") << protocol;
  }
  EXPECT_EQ(provider.request_count(), 0u);
}

TEST(ProviderTurn, OpenAiProtocolRunsTheRealLoop) {
  TempEnv env;
  FakeProvider provider;
  provider.script({FakeReply::sse(
      {openai_delta_event({{"content", "你好"}}), openai_delta_event(Json::object(), "stop"), openai_done_event()})});
  auto app = make_test_app_state(env, legacy_settings(provider.base_url()));
  PreparedTurn turn{"", "chat", legacy_settings(provider.base_url())};
  auto outcome = run_provider_turn(app.get(), turn, "hi", std::nullopt, std::nullopt, std::nullopt);
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  EXPECT_EQ(outcome->reply, "你好");
  ASSERT_EQ(provider.request_count(), 1u);
  EXPECT_EQ(provider.requests()[0].json()["model"], "m-chat");
  EXPECT_EQ(provider.requests()[0].json()["reasoning_effort"], "high");
}

TEST(ProviderTurn, EffectiveConfigByModeAndNaming) {
  Json blank_model = {{"modelName", "  "}};
  EXPECT_EQ(effective_turn_config(blank_model, "knowledge"), (Json{{"runtimeMode", "knowledge"}}));
  EXPECT_EQ(effective_turn_config(blank_model, "chat"), (Json{{"modelName", "  "}, {"runtimeMode", "chat"}}));
  Json null_mode = {{"runtimeMode", nullptr}, {"runtime_mode", "wander"}};
  EXPECT_EQ(effective_turn_config(null_mode, "torvane"), (Json{{"runtimeMode", "torvane"}}))
      << "a null runtimeMode names nothing, so the mode's own route applies";
  EXPECT_EQ(effective_turn_config(Json::array({1}), "team"), Json::array({1}));
}

TEST(ProviderTurn, LegacySettingsResolveByMode) {
  Json settings = legacy_settings("https://api.example/v1");
  Json knowledge = {{"runtimeMode", "knowledge"}};
  auto resolved = resolve_mode_model_settings(settings, &knowledge);
  ASSERT_TRUE(resolved);
  EXPECT_EQ(resolved->model, "m-knowledge");
  EXPECT_EQ(resolved->protocol, "openai");
  EXPECT_EQ(resolved->api_key, "sk-legacy");
  EXPECT_EQ(resolved->reasoning_effort, "high");
  settings["model_name"] = " ";
  EXPECT_FALSE(resolve_mode_model_settings(settings, nullptr));
}

// A config that names an address runs there with its own key or none: the
// stored key never goes to an address a caller named.
TEST(ProviderTurn, AConfigsAddressRunsWithItsOwnKeyOnly) {
  const Json settings = legacy_settings("https://api.example/v1");
  const struct {
    Json config;
    std::optional<std::string> key;
    std::string model, protocol;
  } cases[] = {
      {{{"baseURL", "http://127.0.0.1:9/v1/"}, {"apiKey", "sk-own"}, {"modelName", "given"}},
       "sk-own",
       "given",
       "openai"},
      {{{"baseUrl", "http://127.0.0.1:9/v1"}, {"model", "given"}}, std::nullopt, "given", "openai"},
      {{{"base_url", "http://127.0.0.1:9"}, {"protocol", "anthropic"}}, std::nullopt, "m-chat", "anthropic"},
  };
  for (const auto& c : cases) {
    auto resolved = resolve_mode_model_settings(settings, &c.config);
    ASSERT_TRUE(resolved) << c.config.dump();
    EXPECT_EQ(resolved->base_url.rfind("http://127.0.0.1:9", 0), 0u) << c.config.dump();
    EXPECT_EQ(resolved->base_url.back() == '/', false) << c.config.dump();
    EXPECT_EQ(resolved->api_key, c.key) << c.config.dump();
    EXPECT_EQ(resolved->model, c.model) << c.config.dump();
    EXPECT_EQ(resolved->protocol, c.protocol) << c.config.dump();
  }
  // Without a model anywhere nothing is resolved, and the stored source is
  // not used in its place.
  Json bare = settings;
  bare.erase("model_name");
  const Json named = {{"baseURL", "http://127.0.0.1:9/v1"}};
  EXPECT_FALSE(resolve_mode_model_settings(bare, &named));
}

// A local program's config names at most a model of the person's: never an
// address, a key or a protocol, nor a model none of their sources or routes
// has.
TEST(ProviderTurn, ALocalProgramsConfigNamesAtMostAConfiguredModel) {
  Json settings = legacy_settings("https://api.example/v1");
  settings["ai_sources_json"] =
      Json::array({{{"id", "own"}, {"model", "src-model"}, {"models", {"listed-model", {{"id", "meta-model"}}}}}})
          .dump();
  settings["ai_model_routes_json"] = Json{{"chat", {{"sourceId", "own"}, {"model", "route-model"}}}}.dump();
  const Json address = {{"baseURL", "http://127.0.0.1:9/v1"},
                        {"baseUrl", "x"},
                        {"base_url", "x"},
                        {"apiKey", "sk-x"},
                        {"api_key", "sk-x"},
                        {"protocol", "anthropic"},
                        {"presetId", "p"},
                        {"runtimeMode", "chat"}};
  EXPECT_EQ(local_program_model_choice(settings, address), (Json{{"runtimeMode", "chat"}}));
  for (const char* model : {"src-model", "listed-model", "meta-model", "route-model", "m-chat", "m-knowledge"})
    EXPECT_EQ(local_program_model_choice(settings, Json{{"modelName", model}}), (Json{{"modelName", model}})) << model;
  EXPECT_EQ(local_program_model_choice(settings, Json{{"modelName", "elsewhere"}, {"model", 7}}), Json::object());
  EXPECT_EQ(local_program_model_choice(settings, Json("text")), Json("text"));

  // The turn of a local program runs on the settings' model.
  AppState app;
  LoopSpy spy;
  spy.answers = {std::string("reply")};
  PreparedTurn turn{"s", "chat", legacy_settings("https://api.example/v1")};
  turn.from_local_program = true;
  auto outcome = run_provider_turn(&app, turn, "x", address, std::nullopt, std::nullopt, spy.loops());
  ASSERT_TRUE(outcome.ok()) << outcome.error();
  ASSERT_EQ(spy.calls.size(), 1u);
  EXPECT_EQ(spy.calls[0].settings.base_url, "https://api.example/v1");
  EXPECT_EQ(spy.calls[0].settings.api_key, "sk-legacy");
}

TEST(ProviderTurn, UnsupportedProtocolAndWanderFlag) {
  AppState app;
  LoopSpy spy;
  spy.answers = {std::string("reply"), std::string("reply")};
  Json settings = legacy_settings("https://api.example/v1");
  auto wander =
      run_provider_turn(&app, {"s", "wander", settings}, "x", std::nullopt, std::nullopt, std::nullopt, spy.loops());
  ASSERT_TRUE(wander.ok());
  EXPECT_FALSE(wander->outside_wander);
  auto spaced =
      run_provider_turn(&app, {"s", " wander", settings}, "x", std::nullopt, std::nullopt, std::nullopt, spy.loops());
  EXPECT_TRUE(spaced->outside_wander);
  EXPECT_EQ(spy.calls[0].settings.model, "m-chat");
}

TEST(ProviderTurn, MultimodalRejectionRetriesOnceWithToolReadAttachments) {
  AppState app;
  LoopSpy spy;
  spy.answers = {Error{"Model does not support image input"}, std::string("read it")};
  Json attachments = Json::array({{{"deliveryMode", "direct-input"}, {"kind", "image"}, {"name", "a.png"}}, 7});
  auto outcome = run_provider_turn(&app, {"s", "chat", legacy_settings("https://api.example/v1")}, "look", std::nullopt,
                                   attachments, std::nullopt, spy.loops());
  ASSERT_TRUE(outcome.ok());
  EXPECT_EQ(outcome->reply, "read it");
  ASSERT_EQ(spy.calls.size(), 2u);
  Json sent = *spy.calls[1].attachments;
  EXPECT_EQ(sent[0]["deliveryMode"], "tool-read");
  EXPECT_EQ(sent[0]["multimodalFallbackReason"], "provider-rejected-direct-media-input");
  EXPECT_EQ(sent[0]["name"], "a.png");
  EXPECT_EQ(sent[1], 7);

  LoopSpy plain;
  plain.answers = {Error{"does not support image"}};
  Json tool_read = {{"deliveryMode", "tool-read"}, {"kind", "image"}};
  auto failed = run_provider_turn(&app, {"s", "chat", legacy_settings("https://api.example/v1")}, "look", std::nullopt,
                                  tool_read, std::nullopt, plain.loops());
  EXPECT_EQ(failed.error(), "does not support image");
  EXPECT_EQ(plain.calls.size(), 1u);
}

TEST(ProviderTurn, AFailedLoopKeepsItsErrorKind) {
  AppState app;
  for (ErrorKind kind : {ErrorKind::Cancelled, ErrorKind::General}) {
    LoopSpy spy;
    spy.answers = {Error{"chat generation cancelled", kind}};
    auto failed = run_provider_turn(&app, {"s", "chat", legacy_settings("https://api.example/v1")}, "hi", std::nullopt,
                                    std::nullopt, std::nullopt, spy.loops());
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error(), "chat generation cancelled");
    EXPECT_EQ(failed.error_kind(), kind);
  }
}

TEST(ProviderTurn, CompanionsCacheKeyAndProfiles) {
  EXPECT_EQ(model_settings_cache_key("", Json::object()), "::::::::::::::::::::");
  EXPECT_EQ(agent_profile_for_context(std::string("  XiaoHongShu_Note ")), "knowledge");
  EXPECT_EQ(agent_profile_for_context(std::nullopt), "team");
  EXPECT_EQ(agent_profile_for_context(std::string("chat")), "team");
  EXPECT_EQ(agent_profile_for_context(std::string("product-video")), "video-generation");
  Json audio = {{"deliveryMode", " direct-input "}, {"kind", "document"}, {"requiresMultimodal", true}};
  EXPECT_TRUE(requests_direct_media_input(&audio));
}

TEST(OneShot, OpenAiJsonAnswerThroughTheProvider) {
  FakeProvider provider;
  provider.script({FakeReply::json(openai_json_answer("{\"ok\":true}"))});
  Json settings = legacy_settings(provider.base_url());
  Json config = {{"runtimeMode", "knowledge"}};
  auto answer = complete_json_for_mode(settings, config, "be brief", "hello", true);
  ASSERT_TRUE(answer.ok()) << answer.error();
  EXPECT_EQ(*answer, "{\"ok\":true}");
  Json body = provider.requests().at(0).json();
  EXPECT_EQ(body["model"], "m-knowledge");
  EXPECT_EQ(body["messages"][0], (Json{{"role", "system"}, {"content", "be brief"}}));
  EXPECT_EQ(body["response_format"], (Json{{"type", "json_object"}}));
  EXPECT_EQ(provider.requests().at(0).header("Authorization"), "Bearer sk-legacy");

  provider.script({FakeReply::json(openai_json_answer("  "))});
  EXPECT_EQ(complete_text_for_mode(settings, std::nullopt, "hi").error(), "模型返回了空响应");
  EXPECT_FALSE(provider.requests().back().json().contains("response_format"));
}

TEST(OneShot, NoModelFailsWithoutNetwork) {
  Json settings = legacy_settings("");
  EXPECT_EQ(complete_text_for_mode(settings, std::nullopt, "x").error(), "当前未配置可用模型");
  EXPECT_EQ(complete_json_for_mode(settings, std::nullopt, "s", "u", true).error(), "当前未配置可用模型");
}

TEST(OneShot, AnthropicAndGeminiRequestForms) {
  ModelEndpoint anthropic{"anthropic", "https://api.anthropic.com", std::string("k"), "claude"};
  auto a = one_shot_request(anthropic, std::string("sys"), "u", true);
  EXPECT_EQ(a.url, "https://api.anthropic.com/v1/messages");
  EXPECT_EQ(a.body->value("system", ""), "sys");
  EXPECT_EQ((*a.body)["max_tokens"], 1024);
  EXPECT_FALSE(a.body->contains("response_format"));
  ModelEndpoint gemini{"gemini", "https://g.example/v1beta/", std::string("k 1"), "gem"};
  auto g = one_shot_request(gemini, std::string("sys"), "u", true);
  EXPECT_EQ(g.url, "https://g.example/v1beta/models/gem:generateContent?key=k%201");
  EXPECT_EQ((*g.body)["generationConfig"], (Json{{"responseMimeType", "application/json"}}));
  EXPECT_EQ((*g.body)["system_instruction"]["parts"][0]["text"], "sys");
}

TEST(IntentRouting, RuleRouterCases) {
  auto chat = infer_intent_route("chat", "", nullptr);
  EXPECT_EQ(chat.reasoning, "runtime-mode-default:chat; intent=manuscript_creation; role=copywriter");
  EXPECT_EQ(chat.goal, "处理当前用户请求");
  EXPECT_EQ(chat.confidence, 0.92);
  Json reviewer = {{"preferredRole", "reviewer"}};
  auto team = infer_intent_route("team", "x", &reviewer);
  EXPECT_EQ(team.intent, "discussion");
  EXPECT_EQ(team.recommended_role, "reviewer");
  EXPECT_FALSE(team.requires_multi_agent);
  Json long_cycle = {{"longCycleStep", nullptr}, {"forceMultiAgent", "true"}, {"subagentRoles", Json::array()}};
  auto lc = infer_intent_route("chat", "x", &long_cycle);
  EXPECT_EQ(lc.intent, "long_running_task");
  EXPECT_EQ(lc.recommended_role, "ops-coordinator");
  EXPECT_TRUE(lc.requires_long_running_task);
  EXPECT_FALSE(lc.requires_multi_agent);
  Json cased = {{"intent", "Knowledge_Retrieval"}};
  EXPECT_EQ(infer_intent_route("chat", "x", &cased).intent, "manuscript_creation");
  Json spaced = {{"intent", " knowledge_retrieval "}};
  EXPECT_EQ(infer_intent_route("chat", "x", &spaced).intent, "knowledge_retrieval");
  EXPECT_EQ(infer_intent_route("background-maintenance", "x", nullptr).intent, "automation");
}

TEST(IntentRouting, ModelAnswersAreReadOrFallBack) {
  IntentRoute fallback = infer_intent_route("chat", "write", nullptr);
  auto fenced = intent_route_from_answer(
      "```json\n{\"intent\":\"image_creation\",\"role_id\":\"image-director\",\"required_capabilities\":[],"
      "\"confidence\":1.5}\n```",
      fallback, "write");
  ASSERT_TRUE(fenced);
  EXPECT_EQ(fenced->required_capabilities, capabilities_for_intent("image_creation"));
  EXPECT_EQ(fenced->confidence, 1.5);
  EXPECT_EQ(fenced->source, "llm");
  EXPECT_EQ(fenced->reasoning, "llm-route");
  EXPECT_FALSE(intent_route_from_answer("{\"primary_intent\":3,\"intent\":\"discussion\",\"role_id\":\"planner\"}",
                                        fallback, "write"));
}

TEST(IntentRouting, CardPhrasesAndModelRoute) {
  auto card = route_request_intent(Json::object(), "chat", "  做一套小红书演示卡片  ", nullptr);
  EXPECT_EQ(card.source, "heuristic");
  EXPECT_EQ(card.goal, "做一套小红书演示卡片");

  FakeProvider provider;
  provider.script({FakeReply::json(openai_json_answer(
      "{\"primary_intent\":\"cover_generation\",\"recommended_role\":\"image-director\",\"goal\":\" cover \"}"))});
  Json settings = legacy_settings(provider.base_url());
  auto routed = route_request_intent(settings, "chat", "图文卡片 保存到工程", nullptr);
  EXPECT_EQ(routed.intent, "cover_generation");
  EXPECT_EQ(routed.goal, "cover");
  ASSERT_EQ(provider.request_count(), 1u);
  std::string prompt = provider.requests()[0].json()["messages"][1]["content"];
  EXPECT_NE(prompt.find("图文卡片 保存到工程"), std::string::npos);
  EXPECT_EQ(prompt.find("{{"), std::string::npos);

  auto no_model = route_request_intent(legacy_settings(""), "knowledge", "find it", nullptr);
  EXPECT_EQ(no_model.source, "rule");
  EXPECT_EQ(no_model.intent, "knowledge_retrieval");
}

}  // namespace
}  // namespace zarvo::testing
