// The mirror between the flat model settings and the model configuration
// document, with the normalisation to the official source.
#include "ai_model_manager/model_config.h"

#include <map>

#include "ai_model_manager/model_route_table.h"
#include "app_state/settings_keys.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "official_support/model_credentials.h"
#include "official_support/official_realm.h"
#include "official_support/official_session.h"

namespace zarvo {

namespace {

std::string text_or_empty(const std::optional<std::string>& text) { return text.value_or(std::string()); }

// A setting's trimmed text, or the route's model, in the preferred order.
std::string voice_model(const Json& routes, const Json& settings, std::string_view route, const char* setting,
                        bool prefer_routes) {
  auto from_route = route_model_in_routes(routes, route);
  auto from_setting = json_non_empty_string(settings, setting);
  if (prefer_routes) return text_or_empty(from_route ? from_route : from_setting);
  return text_or_empty(from_setting ? from_setting : from_route);
}

void set_route_model(Json& routes, const char* route, const std::string& model) {
  if (!routes.contains(route)) routes[route] = build_model_route("", "");
  Json& value = routes[route];
  if (value.is_object()) value["model"] = model;
}

Json official_providers(const std::vector<Json>& sources) {
  Json providers = Json::array();
  for (const Json& source : sources) {
    if (is_official_source(source)) providers.push_back(source);
  }
  return providers;
}

}  // namespace

std::vector<Json> read_ai_sources(const Json& settings) {
  auto parsed = parse_json_setting(settings, settings_key::kAiSources);
  if (!parsed || !parsed->is_array()) return {};
  return std::vector<Json>(parsed->begin(), parsed->end());
}

std::optional<std::string> route_model_in_routes(const Json& routes, std::string_view route) {
  if (!routes.is_object()) return std::nullopt;
  auto it = routes.find(route);
  if (it == routes.end() || !it->is_object()) return std::nullopt;
  const char* key = it->contains("model") ? "model" : "modelName";
  return json_non_empty_string(*it, key);
}

Json build_model_route(const std::string& source_id, const std::string& model) {
  return Json{{"mode", source_id.empty() ? "inherit" : "official"}, {"sourceId", source_id}, {"model", model}};
}

void force_official_routes(Json& routes) {
  if (!routes.is_object()) return;
  for (auto& [name, route] : routes.items()) {
    if (!route.is_object()) continue;
    auto mode = route.find("mode");
    if (mode != route.end() && mode->is_string() && trim_text(mode->get_ref<const std::string&>()) == "disabled")
      continue;
    route["mode"] = "official";
    route["sourceId"] = kOfficialSourceId;
  }
}

Json official_source_entry(const Json& settings, const std::string& model) {
  return Json{{"id", kOfficialSourceId},       {"name", "Zarvo Official"},
              {"presetId", kOfficialPresetId}, {"baseURL", resolve_official_base_url(settings)},
              {"protocol", "openai"},          {"model", model}};
}

std::string voice_clone_model_for(const std::string& tts_model, const std::string& current_clone_model) {
  std::string tts = text_ascii_lower(trim_text(tts_model));
  if (tts.find("cosyvoice") != std::string::npos) return "cosyvoice-v3.5-plus-voice-clone";
  if (starts_with(tts, "speech-") || starts_with(tts, "speech_") || tts.find("minimax") != std::string::npos)
    return "minimax-voice-clone";
  std::string current = trim_text(current_clone_model);
  if (!current.empty()) return current;
  return "cosyvoice-v3.5-plus-voice-clone";
}

void sync_voice_routes(Json& routes, const Json& settings, bool prefer_routes) {
  std::string tts = voice_model(routes, settings, "voiceTts", settings_key::kVoiceTtsModel, prefer_routes);
  if (tts.empty()) tts = json_text(settings, settings_key::kTtsModel);
  if (tts.empty()) return;
  std::string current_clone =
      voice_model(routes, settings, "voiceClone", settings_key::kVoiceCloneModel, prefer_routes);
  std::string clone = voice_clone_model_for(tts, current_clone);
  if (!routes.is_object()) return;
  set_route_model(routes, "voiceTts", tts);
  set_route_model(routes, "voiceClone", clone);
}

Json model_config_from_settings(const Json& settings) {
  Json providers = official_providers(read_ai_sources(settings));
  std::string chat_model = json_text(settings, settings_key::kModelName);
  if (providers.empty()) providers.push_back(official_source_entry(settings, chat_model));

  Json routes;
  auto stored = parse_json_setting(settings, settings_key::kAiModelRoutes);
  if (stored && stored->is_object() && !stored->empty()) {
    routes = *stored;
  } else {
    routes = Json::object();
    for (const ModelRouteInfo& info : kModelRoutes) {
      std::string model = json_text(settings, info.legacy_key);
      if (info.scope == ModelRouteScope::Chat) {
        model = chat_model;
      } else if (is_chat_family(info.scope)) {
        if (model.empty()) model = chat_model;
      } else if (model.empty()) {
        continue;
      }
      routes[std::string(info.name)] = build_model_route(kOfficialSourceId, model);
    }
  }
  sync_voice_routes(routes, settings, false);
  force_official_routes(routes);

  Json stripped = Json::array();
  for (const Json& provider : providers) stripped.push_back(read_source_api_key(provider));
  return Json{{"version", 1},
              {"updatedAt", now_millis_text()},
              {"metadata",
               {{"defaultModelsInitializedAt", json_text(settings, settings_key::kAiModelDefaultsInitializedAt)}}},
              {"defaults", {{"sourceId", kOfficialSourceId}}},
              {"providers", std::move(stripped)},
              {"routes", std::move(routes)},
              {"modelOverrides", Json::object()}};
}

void apply_model_config_to_settings(const Json& document, Json& settings) {
  Json file_providers = Json::array();
  if (document.is_object() && document.contains("providers") && document["providers"].is_array())
    file_providers = document["providers"];

  std::map<std::string, std::string> keys_by_id;
  for (const Json& source : read_ai_sources(settings)) {
    std::string id = json_text(source, "id");
    auto key = first_payload_text(source, {"apiKey", "key", "api_key"});
    if (!id.empty() && key) keys_by_id[id] = *key;
  }
  for (Json& provider : file_providers) {
    if (!provider.is_object()) continue;
    auto it = keys_by_id.find(json_text(provider, "id"));
    if (it != keys_by_id.end()) provider["apiKey"] = it->second;
  }
  Json providers = official_providers(std::vector<Json>(file_providers.begin(), file_providers.end()));

  Json routes = Json::object();
  if (document.is_object() && document.contains("routes")) routes = document["routes"];
  sync_voice_routes(routes, settings, true);
  force_official_routes(routes);

  if (providers.empty())
    providers.push_back(official_source_entry(settings, text_or_empty(route_model_in_routes(routes, "chat"))));
  if (!settings.is_object()) return;

  settings[settings_key::kAiSources] = json_compact_text(providers);
  settings[settings_key::kAiModelRoutes] = json_compact_text(routes);
  settings[settings_key::kDefaultAiSourceId] = kOfficialSourceId;
  if (document.is_object() && document.contains("metadata")) {
    std::string initialized = json_text(document["metadata"], "defaultModelsInitializedAt");
    if (!initialized.empty()) settings[settings_key::kAiModelDefaultsInitializedAt] = initialized;
  }

  const Json* default_source = &providers.front();
  for (const Json& provider : providers) {
    if (json_text(provider, "id") == kOfficialSourceId) {
      default_source = &provider;
      break;
    }
  }
  settings[settings_key::kApiEndpoint] = text_or_empty(first_payload_text(*default_source, {"baseURL", "baseUrl"}));
  settings[settings_key::kApiKey] = text_or_empty(first_payload_text(*default_source, {"apiKey", "key", "api_key"}));
  auto chat_model = route_model_in_routes(routes, "chat");
  if (!chat_model) chat_model = first_payload_text(*default_source, {"model", "modelName"});
  settings[settings_key::kModelName] = text_or_empty(chat_model);

  for (const ModelRouteInfo& info : kModelRoutes) {
    if (info.scope == ModelRouteScope::Chat) continue;
    if (auto model = route_model_in_routes(routes, info.name)) settings[std::string(info.legacy_key)] = *model;
  }

  std::string tts = json_text(settings, settings_key::kVoiceTtsModel);
  if (tts.empty()) tts = json_text(settings, settings_key::kTtsModel);
  if (!tts.empty()) {
    std::string current_clone;
    if (settings.contains(settings_key::kVoiceCloneModel) && settings[settings_key::kVoiceCloneModel].is_string())
      current_clone = settings[settings_key::kVoiceCloneModel].get<std::string>();
    settings[settings_key::kVoiceTtsModel] = tts;
    settings[settings_key::kTtsModel] = tts;
    settings[settings_key::kVoiceCloneModel] = voice_clone_model_for(tts, current_clone);
  }
}

void normalize_model_settings(Json& settings) {
  Json document = model_config_from_settings(settings);
  apply_model_config_to_settings(document, settings);
}

}  // namespace zarvo
