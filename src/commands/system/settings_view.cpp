// The settings view and the model configuration summary.
#include "commands/system/settings_view.h"

#include "ai_model_manager/model_config.h"
#include "app_state/settings_keys.h"
#include "helpers/json_members.h"
#include "app_state/store_access.h"
#include "auth/auth_state_sync.h"
#include "commands/system/settings_save.h"
#include "commands/system/settings_secrets.h"
#include "official_support/official_session.h"

namespace zarvo {

namespace {

namespace keys = settings_key;

Json text_or_null(const Json& object, std::string_view key) {
  auto text = json_non_empty_string(object, key);
  return text ? Json(*text) : Json(nullptr);
}

Json raw_text_or_null(const Json& object, std::string_view key) {
  if (!object.is_object()) return nullptr;
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return nullptr;
  return *it;
}

Json bool_or_null(const Json& settings, std::string_view key) {
  auto it = settings.find(key);
  if (it == settings.end() || !it->is_boolean()) return nullptr;
  return *it;
}

Json limit_or_null(const Json& settings, std::string_view key) {
  auto it = settings.find(key);
  if (it == settings.end()) return nullptr;
  if (it->is_number_unsigned()) return *it;
  if (it->is_number_integer() && it->get<int64_t>() >= 0) return *it;
  return nullptr;
}

// The first of the keys the route holds decides.
Json route_member(const Json& route, std::initializer_list<const char*> keys) {
  for (const char* key : keys) {
    auto it = route.find(key);
    if (it != route.end()) return it->is_string() ? *it : Json(nullptr);
  }
  return nullptr;
}

}  // namespace

Result<Json> read_settings_view(const AppState& state, bool mask_secrets) {
  ZARVO_TRY_ASSIGN(Json settings, with_store(state, [&](const AppStore& store) {
                     Json copy = settings_with_auth_state(state, store_settings(store));
                     normalize_model_settings(copy);
                     sync_default_source_settings(copy);
                     return copy;
                   }));
  return mask_secrets ? mask_settings_secrets(settings) : settings;
}

std::optional<Json> ai_source_summary(const Json& source) {
  if (!source.is_object()) return std::nullopt;
  Json summary = Json::object();
  for (const char* key : {"id", "label", "protocol", "group", "model"}) summary[key] = raw_text_or_null(source, key);
  Json models = nullptr;
  if (auto it = source.find("models"); it != source.end() && it->is_array()) {
    models = Json::array();
    for (const Json& model : *it) {
      if (models.size() >= 20) break;
      if (model.is_string()) models.push_back(model);
    }
  }
  summary["models"] = models;
  return summary;
}

Json model_config_summary(const Json& settings) {
  Json sources = Json::array();
  if (auto parsed = parse_json_setting(settings, keys::kAiSources); parsed && parsed->is_array()) sources = *parsed;

  Json default_source = nullptr;
  std::string default_id = json_text(settings, keys::kDefaultAiSourceId);
  if (!default_id.empty()) {
    for (const Json& source : sources) {
      if (source.is_object() && source.contains("id") && source["id"].is_string() &&
          source["id"].get<std::string>() == default_id) {
        default_source = *ai_source_summary(source);
        break;
      }
    }
  }
  Json configured = Json::array();
  for (const Json& source : sources) {
    if (configured.size() >= 20) break;
    if (auto summary = ai_source_summary(source)) configured.push_back(*summary);
  }

  Json models = Json::object();
  for (auto [key, setting] : {std::pair{"chat", keys::kModelName},
                              {"wander", keys::kModelNameWander},
                              {"chatroom", keys::kModelNameChatroom},
                              {"knowledge", keys::kModelNameKnowledge},
                              {"torvane", keys::kModelNameTorvane},
                              {"visualIndex", keys::kVisualIndexModel},
                              {"videoAnalysis", keys::kVideoAnalysisModel},
                              {"embedding", keys::kEmbeddingModel},
                              {"transcription", keys::kTranscriptionModel},
                              {"image", keys::kImageModel},
                              {"video", keys::kVideoModel}})
    models[key] = text_or_null(settings, setting);
  models["tts"] = text_or_null(settings, keys::kVoiceTtsModel);
  if (models["tts"].is_null()) models["tts"] = text_or_null(settings, keys::kTtsModel);

  Json providers = Json::object();
  for (auto [key, setting] : {std::pair{"image", keys::kImageProvider},
                              {"imageTemplate", keys::kImageProviderTemplate},
                              {"visualIndex", keys::kVisualIndexProvider},
                              {"videoAnalysisProtocol", keys::kVideoAnalysisProtocol}})
    providers[key] = text_or_null(settings, setting);

  Json flags = Json::object();
  for (auto [key, setting] : {std::pair{"wanderDeepThinkEnabled", keys::kWanderDeepThinkEnabled},
                              {"wanderSkillLoadingEnabled", keys::kWanderSkillLoadingEnabled},
                              {"visualIndexEnabled", keys::kVisualIndexEnabled},
                              {"videoAnalysisEnabled", keys::kVideoAnalysisEnabled},
                              {"proxyEnabled", keys::kProxyEnabled},
                              {"developerModeEnabled", keys::kDeveloperModeEnabled}})
    flags[key] = settings.is_object() ? bool_or_null(settings, setting) : Json(nullptr);

  Json limits = Json::object();
  for (auto [key, setting] : {std::pair{"chatMaxTokensDefault", keys::kChatMaxTokensDefault},
                              {"chatMaxTokensDeepseek", keys::kChatMaxTokensDeepseek}})
    limits[key] = settings.is_object() ? limit_or_null(settings, setting) : Json(nullptr);

  Json routes = nullptr;
  if (auto parsed = parse_json_setting(settings, keys::kAiModelRoutes); parsed && parsed->is_object()) {
    routes = Json::object();
    for (const auto& [name, route] : parsed->items()) {
      if (!route.is_object()) continue;
      routes[name] = Json{{"sourceId", route_member(route, {"sourceId", "source_id"})},
                          {"provider", route_member(route, {"provider"})},
                          {"protocol", route_member(route, {"protocol"})},
                          {"model", route_member(route, {"model", "modelName", "model_name"})},
                          {"runtimeMode", route_member(route, {"runtimeMode", "runtime_mode"})}};
    }
  }

  size_t official_count = 0;
  if (auto parsed = parse_json_setting(settings, keys::kOfficialModels); parsed && parsed->is_array())
    official_count = parsed->size();

  return Json{{"defaultAiSourceId", default_id.empty() ? Json(nullptr) : Json(default_id)},
              {"defaultAiSource", default_source},
              {"models", models},
              {"providers", providers},
              {"routes", routes},
              {"configuredSources", configured},
              {"configuredSourceCount", sources.size()},
              {"officialModelCount", official_count},
              {"runtimeFlags", flags},
              {"limits", limits}};
}

}  // namespace zarvo
