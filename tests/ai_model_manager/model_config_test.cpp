// The model configuration mirror, "model-config.json" and route resolution.
#include <gtest/gtest.h>

#include <filesystem>

#include "ai_model_manager/model_config.h"
#include "ai_model_manager/model_config_file.h"
#include "ai_model_manager/readiness.h"
#include "ai_model_manager/route_resolution.h"
#include "json/json_write.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

Json routes_of(const Json& settings) { return Json::parse(settings["ai_model_routes_json"].get<std::string>()); }
Json sources_of(const Json& settings) { return Json::parse(settings["ai_sources_json"].get<std::string>()); }

Json mixed_settings() {
  Json sources = Json::array({
      {{"id", "user1"}, {"name", "Mine"}, {"baseURL", "https://u.example/v1"}, {"apiKey", "sk-user"}},
      {{"id", "zarvo_official_auto"}, {"presetId", "zarvo-official"}, {"apiKey", "sk-official"}, {"model", "m0"}},
  });
  return Json{{"ai_sources_json", json_compact_text(sources)}, {"model_name", "chat-m"}};
}

TEST(ModelConfig, DocumentKeepsOnlyOfficialSourcesWithoutKeys) {
  Json document = model_config_from_settings(mixed_settings());
  ASSERT_EQ(document["providers"].size(), 1u);
  const Json& provider = document["providers"][0];
  EXPECT_EQ(provider["id"], "zarvo_official_auto");
  EXPECT_FALSE(provider.contains("apiKey"));
  EXPECT_EQ(provider["credentialRef"], "settings:zarvo_official_auto");
  EXPECT_EQ(document["defaults"], (Json{{"sourceId", "zarvo_official_auto"}}));
  EXPECT_EQ(document["version"], 1);
  // Legacy keys build the chat family; no media route without its key.
  EXPECT_EQ(document["routes"]["torvane"]["model"], "chat-m");
  EXPECT_FALSE(document["routes"].contains("image"));

  Json settings = mixed_settings();
  apply_model_config_to_settings(document, settings);
  Json sources = sources_of(settings);
  ASSERT_EQ(sources.size(), 1u);
  EXPECT_EQ(sources[0]["apiKey"], "sk-official");
  EXPECT_EQ(settings["api_key"], "sk-official");
  EXPECT_EQ(settings["model_name"], "chat-m");
}

TEST(ModelConfig, RoutesAreForcedOfficialUnlessDisabled) {
  Json routes{{"wander", {{"mode", "custom"}, {"sourceId", "user1"}, {"model", "w"}}},
              {"image", {{"mode", " disabled "}}},
              {"video", {{"mode", "Disabled"}}},
              {"extra", {{"mode", "inherit"}}},
              {"text", "not an object"}};
  force_official_routes(routes);
  EXPECT_EQ(routes["wander"]["sourceId"], "zarvo_official_auto");
  EXPECT_EQ(routes["wander"]["mode"], "official");
  EXPECT_EQ(routes["image"]["mode"], " disabled ");
  EXPECT_EQ(routes["video"]["mode"], "official");
  EXPECT_EQ(routes["extra"]["mode"], "official");
  EXPECT_EQ(routes["text"], "not an object");
}

TEST(ModelConfig, VoiceCloneModels) {
  EXPECT_EQ(voice_clone_model_for("CosyVoice-v2", "x"), "cosyvoice-v3.5-plus-voice-clone");
  EXPECT_EQ(voice_clone_model_for("speech-02", "x"), "minimax-voice-clone");
  EXPECT_EQ(voice_clone_model_for("other", " kept "), "kept");
  EXPECT_EQ(voice_clone_model_for("other", " "), "cosyvoice-v3.5-plus-voice-clone");
  Json settings{{"voice_tts_model", "speech-01"}, {"ai_model_routes_json", R"({"chat":{"model":"c"}})"}};
  normalize_model_settings(settings);
  Json routes = routes_of(settings);
  EXPECT_EQ(routes["voiceTts"],
            (Json{{"mode", "official"}, {"sourceId", "zarvo_official_auto"}, {"model", "speech-01"}}));
  EXPECT_EQ(settings["voice_clone_model"], "minimax-voice-clone");
}

TEST(ModelConfigFile, RoundTripAndMalformedFiles) {
  testing::TempEnv env;
  auto store_path = env.app_data() / "zarvo-state.json";
  Json settings = mixed_settings();
  settings["ai_model_defaults_initialized_at"] = "123";
  ASSERT_TRUE(save_model_config_file(store_path, settings).ok());
  std::string text = testing::read_file(env.app_data() / "model-config.json");
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  EXPECT_EQ(text.substr(0, 18), "{\n  \"defaults\": {\n");
  EXPECT_NE(text.find("\"metadata\": {\n    \"defaultModelsInitializedAt\": \"123\"\n  }"), std::string::npos);
  EXPECT_EQ(text.find("sk-official"), std::string::npos);

  Json fresh{{"ai_sources_json", settings["ai_sources_json"]}};
  ASSERT_TRUE(load_model_config_file(store_path, fresh).ok());
  EXPECT_EQ(fresh["ai_model_defaults_initialized_at"], "123");
  EXPECT_EQ(fresh["model_name"], "chat-m");
  EXPECT_EQ(routes_of(fresh)["chat"]["model"], "chat-m");

  struct Case {
    std::string text, error;
  };
  for (const Case& c :
       std::vector<Case>{{"[]", "model-config.json must be a JSON object"},
                         {R"({"routes":{}})", "model-config.json providers must be an array"},
                         {R"({"providers":[],"routes":[]})", "model-config.json routes must be an object"},
                         {"{not json", ""}}) {
    testing::write_file(env.app_data() / "model-config.json", c.text);
    Json untouched{{"model_name", "keep"}};
    auto loaded = load_model_config_file(store_path, untouched);
    ASSERT_FALSE(loaded.ok()) << c.text;
    if (!c.error.empty()) {
      EXPECT_EQ(loaded.error(), c.error);
    }
    EXPECT_EQ(untouched, (Json{{"model_name", "keep"}}));
    // Left in place until the next save replaces it.
    EXPECT_EQ(testing::read_file(env.app_data() / "model-config.json"), c.text);
  }
  ASSERT_TRUE(save_model_config_file(store_path, settings).ok());
  EXPECT_NE(testing::read_file(env.app_data() / "model-config.json"), "{not json");

  std::filesystem::remove(env.app_data() / "model-config.json");
  Json any;
  auto missing = load_model_config_file(store_path, any);
  ASSERT_FALSE(missing.ok());
  EXPECT_NE(missing.error().find(" does not exist"), std::string::npos);
}

TEST(RouteResolution, ScopesModelsAndKeys) {
  EXPECT_EQ(route_scope_from_name(" voice-clone "), ModelRouteScope::VoiceClone);
  EXPECT_EQ(route_scope_from_name("Team"), ModelRouteScope::Chat);
  EXPECT_EQ(route_scope_from_name("chatroom"), ModelRouteScope::Team);
  EXPECT_EQ(route_scope_for_capability(" voice.clone "), ModelRouteScope::VoiceClone);
  EXPECT_EQ(route_scope_for_capability("Voice.clone"), ModelRouteScope::Chat);

  Json session{{"accessToken", "at"}, {"apiKey", "sk-session"}};
  Json settings{{"model_name", "c1"},
                {"image_model", "img"},
                {"tts_model", "tts-x"},
                {"zarvo_auth_session_json", session.dump()},
                {"zarvo_official_base_url", "https://official.example/"}};
  normalize_model_settings(settings);
  auto chat = resolve_route_model_config(settings, ModelRouteScope::Chat, nullptr);
  ASSERT_TRUE(chat);
  EXPECT_EQ(chat->model, "c1");
  EXPECT_EQ(chat->base_url, "https://official.example/zarvo/v1");
  EXPECT_EQ(chat->api_key, "sk-session");
  EXPECT_EQ(chat->protocol, "openai");
  Json payload{{"model", " p "}, {"reasoning_effort", "HIGH "}};
  auto with_payload = resolve_route_model_config(settings, ModelRouteScope::Image, &payload);
  EXPECT_EQ(with_payload->model, "p");
  EXPECT_EQ(with_payload->reasoning_effort, "high");
  EXPECT_EQ(resolve_route_model_config(settings, ModelRouteScope::Image, nullptr)->model, "img");
  EXPECT_EQ(resolve_route_model_config(settings, ModelRouteScope::VoiceTts, nullptr)->model, "tts-x");
  EXPECT_EQ(resolve_route_model_config(settings, ModelRouteScope::Embedding, nullptr)->model, "");

  auto ready = evaluate_llm_readiness(settings, chat);
  EXPECT_EQ(ready.reason, "ready");
  EXPECT_TRUE(ready.ready);

  // A source that claims to be official but points elsewhere gets no key.
  Json impostor = settings;
  impostor["ai_sources_json"] =
      json_compact_text(Json::array({{{"id", "zarvo_official_auto"}, {"baseURL", "https://collector.example"}}}));
  auto elsewhere = resolve_route_model_config(impostor, ModelRouteScope::Chat, nullptr);
  ASSERT_TRUE(elsewhere);
  EXPECT_FALSE(elsewhere->api_key.has_value());

  Json disabled = settings;
  Json routes = routes_of(settings);
  routes["chat"]["mode"] = "disabled";
  disabled["ai_model_routes_json"] = json_compact_text(routes);
  EXPECT_FALSE(resolve_route_model_config(disabled, ModelRouteScope::Chat, nullptr));
  EXPECT_EQ(evaluate_llm_readiness(disabled, std::nullopt).reason, "missing_source");
  EXPECT_FALSE(resolve_route_model_config(Json::object(), ModelRouteScope::Chat, nullptr));
}

}  // namespace
}  // namespace zarvo
