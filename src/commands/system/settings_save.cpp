// The settings save: merge, model configuration round trip, file, event.
#include "commands/system/settings_save.h"

#include <array>
#include <string_view>

#include "ai_model_manager/model_config.h"
#include "ai_model_manager/model_config_file.h"
#include "ai_model_manager/official_defaults.h"
#include "ai_model_manager/settings_json.h"
#include "app_state/store_access.h"
#include "app_state/workspace.h"
#include "commands/system/settings_secrets.h"
#include "events/event_sink.h"
#include "helpers/time_ids.h"
#include "official/official_session.h"

namespace zarvo {

namespace {

constexpr std::array<std::string_view, 5> kChatFamilyRoutes{"chat", "wander", "team", "knowledge", "torvane"};
constexpr std::array<std::string_view, 4> kChatFamilyKeys{"model_name_wander", "model_name_chatroom",
                                                          "model_name_knowledge", "model_name_torvane"};
constexpr std::array<std::string_view, 16> kModelChoiceKeys{
    "model_name",         "image_model",         "video_model",          "ai_sources_json",
    "embedding_model",    "voice_tts_model",     "model_name_wander",    "voice_clone_model",
    "model_name_torvane", "visual_index_model",  "model_name_chatroom",  "transcription_model",
    "ai_model_routes_json", "default_ai_source_id", "model_name_knowledge", "video_analysis_model"};
// Settings that decide where credentials or diagnostic reports are sent.
constexpr std::array<std::string_view, 2> kCredentialUrlKeys{"zarvo_official_base_url", "diagnostics_report_endpoint"};

bool has_key(const Json& object, std::string_view key) { return object.is_object() && object.contains(key); }

std::string source_member(const Json& source, const char* first, const char* second) {
  const char* key = source.contains(first) ? first : second;
  return json_text(source, key);
}

void synchronise_routes(Json& merged, const Json& payload) {
  size_t route_count = 0;
  if (has_key(payload, "ai_model_routes_json")) {
    if (has_key(payload, "model_name")) route_count = 1;
  } else if (has_key(payload, "ai_sources_json") || has_key(payload, "default_ai_source_id") ||
             has_key(payload, "model_name")) {
    route_count = kChatFamilyRoutes.size();
  }
  if (route_count == 0) return;
  std::string model = json_text(merged, "model_name");
  if (model.empty()) return;
  std::string source = json_text(merged, "default_ai_source_id");
  std::string mode = source.empty() ? "inherit" : (source == kOfficialSourceId ? "official" : "custom");

  Json routes = Json::object();
  if (auto parsed = parse_json_setting(merged, "ai_model_routes_json"); parsed && parsed->is_object()) routes = *parsed;
  for (size_t i = 0; i < route_count; ++i) {
    std::string name(kChatFamilyRoutes[i]);
    if (!routes.contains(name)) routes[name] = Json::object();
    Json& route = routes[name];
    if (!route.is_object()) continue;
    route["mode"] = mode;
    route["sourceId"] = source;
    route["model"] = model;
  }
  merged["ai_model_routes_json"] = json_compact_text(routes);
  if (route_count == kChatFamilyRoutes.size()) {
    for (std::string_view key : kChatFamilyKeys) merged[std::string(key)] = model;
  }
}

}  // namespace

void sync_default_source_settings(Json& settings) {
  std::string id = json_text(settings, "default_ai_source_id");
  auto sources = parse_json_setting(settings, "ai_sources_json");
  if (!sources || !sources->is_array()) return;
  const Json* found = nullptr;
  for (const Json& source : *sources) {
    if (source.is_object() && source.contains("id") && source["id"].is_string() &&
        trim_text(source["id"].get<std::string>()) == id) {
      found = &source;
      break;
    }
  }
  if (found == nullptr || !settings.is_object()) return;
  std::string endpoint = source_member(*found, "baseURL", "baseUrl");
  std::string key = source_member(*found, "apiKey", "key");
  std::string model = source_member(*found, "model", "modelName");
  settings["api_endpoint"] = endpoint;
  settings["api_key"] = key;
  settings["model_name"] = model;
  if (json_text(settings, "video_api_key").empty() && !key.empty()) settings["video_api_key"] = key;
}

Json merge_settings_payload(const Json& stored, const Json& payload) {
  Json merged;
  if (stored.is_object()) {
    merged = stored;
    for (const auto& [key, value] : payload.items()) {
      if (key == "zarvo_auth_session_json") continue;
      merged[key] = value;
    }
  } else {
    merged = payload;
  }
  sync_default_source_settings(merged);
  if (auto model = json_non_empty_string(payload, "model_name")) merged["model_name"] = *model;
  synchronise_routes(merged, payload);
  bool touches_model = false;
  for (std::string_view key : kModelChoiceKeys) touches_model = touches_model || has_key(payload, key);
  if (touches_model && !merged.contains("ai_model_defaults_initialized_at"))
    merged["ai_model_defaults_initialized_at"] = now_millis_text();
  merged["visual_index_enabled"] = true;
  merged["video_analysis_enabled"] = true;
  return merged;
}

bool payload_touches_visual_index(const Json& payload) {
  if (!payload.is_object()) return false;
  auto it = payload.find("visual_index_enabled");
  if (it != payload.end() && it->is_boolean()) return it->get<bool>();
  for (const auto& [key, value] : payload.items()) {
    if (starts_with(key, "visual_index_")) return true;
  }
  return false;
}

Status check_settings_payload(const Json& payload) {
  if (!payload.is_object()) return Error{"settings payload must be a JSON object"};
  for (std::string_view key : kCredentialUrlKeys) {
    auto it = payload.find(key);
    if (it == payload.end() || it->is_null()) continue;
    if (!it->is_string()) return Error{std::string(key) + " must be a text"};
    std::string url = trim_text(it->get<std::string>());
    if (!url.empty() && !is_safe_credential_url(url))
      return Error{std::string(key) + " must be an https:// address"};
  }
  return ok_status();
}

Result<std::pair<std::string, Json>> save_settings_in_store(AppState& state, const Json& payload) {
  return change_store(state, [&](AppStore& store) {
    Json incoming = restore_masked_secrets(payload, store.settings);
    store.settings = merge_settings_payload(store.settings, incoming);
    normalize_model_settings(store.settings);
    return StoreChange<std::pair<std::string, Json>>{{store.active_space_id, store.settings}, true};
  });
}

Result<Json> save_settings_channel(AppState& state, const Json& payload) {
  ZARVO_TRY_STATUS(check_settings_payload(payload));
  ZARVO_TRY_ASSIGN(auto before, read_settings_and_active_space(state));
  auto earlier_root = active_space_workspace_root(before.first, before.second);

  ZARVO_TRY_ASSIGN(auto saved, save_settings_in_store(state, payload));
  const auto& [space_id, settings] = saved;
  ZARVO_TRY_STATUS(save_model_config_file(state.store_path, settings));
  // The refresh reports its own changes; the save does not depend on it.
  (void)refresh_official_default_models(state, "settings-model-defaults-repair");
  ZARVO_TRY_ASSIGN(auto root, refresh_workspace_root(state, settings, space_id));
  // A changed workspace folder takes effect through the refreshed root; the
  // workspace collections of the new root are loaded by the workspace module
  // once it keeps any in the store.
  (void)earlier_root;
  (void)root;
  emit_event("settings:updated", Json{{"updatedAt", now_millis_text()}});
  return Json{{"success", true}};
}

}  // namespace zarvo
