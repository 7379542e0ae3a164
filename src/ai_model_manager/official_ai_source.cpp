// Building the official source record from the official model list.
#include "ai_model_manager/official_ai_source.h"

#include <set>
#include <string>

#include "ai_model_manager/model_config.h"
#include "app_state/settings_keys.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "official_support/account_caches.h"
#include "official_support/official_realm.h"
#include "official_support/official_session.h"

namespace zarvo {

namespace {

// What the record and the model choice need of the model list.
struct ModelListView {
  Json ids = Json::array();
  Json meta = Json::array();
  std::set<std::string> id_set;
  std::vector<std::string> chat_ids;
  std::string fallback = kOfficialFallbackModel;
};

ModelListView view_model_list(const std::vector<Json>& models) {
  ModelListView view;
  bool fallback_taken = false;
  for (const Json& item : models) {
    const Json* id = find_member(item, "id");
    if (id && id->is_string()) {
      std::string trimmed = trim_text(id->get_ref<const std::string&>());
      if (!trimmed.empty() && view.id_set.insert(trimmed).second) {
        view.ids.push_back(trimmed);
        view.meta.push_back(item);
      }
    }
    if (!is_chat_capable_model(item)) continue;
    if (id && id->is_string()) view.chat_ids.push_back(id->get<std::string>());
    if (!fallback_taken) {
      fallback_taken = true;
      if (id && id->is_string()) view.fallback = id->get<std::string>();
    }
  }
  return view;
}

bool contains(const std::vector<std::string>& list, const std::string& text) {
  for (const std::string& entry : list)
    if (entry == text) return true;
  return false;
}

std::string choose_model(const ModelListView& view, const std::optional<std::string>& previous,
                         const std::optional<std::string>& model_name, bool keep_previous) {
  if (keep_previous) {
    if (previous && view.id_set.count(*previous)) return *previous;
    if (model_name && view.id_set.count(*model_name)) return *model_name;
  }
  if (model_name && contains(view.chat_ids, *model_name)) return *model_name;
  std::string fallback = trim_text(view.fallback);
  if (contains(view.chat_ids, fallback)) return fallback;
  if (!view.chat_ids.empty()) return view.chat_ids.front();
  if (model_name) return *model_name;
  return fallback;
}

bool is_official_entry(const Json& source) {
  const Json* id = find_member(source, "id");
  return id && id->is_string() && id->get_ref<const std::string&>() == kOfficialSourceId;
}

}  // namespace

bool is_chat_capable_model(const Json& item) {
  const Json* capabilities = find_member(item, "capabilities");
  if (capabilities && capabilities->is_array()) {
    for (const Json& capability : *capabilities)
      if (capability.is_string() && capability.get_ref<const std::string&>() == "chat") return true;
    return false;
  }
  const Json* capability = find_member(item, "capability");
  return capability && capability->is_string() && capability->get_ref<const std::string&>() == "chat";
}

void build_official_ai_source(Json& settings, const std::vector<Json>& models, bool make_default) {
  const std::string api_key = official_session_api_key(settings).value_or(std::string());
  const std::string api_root = resolve_official_base_url(settings);
  std::vector<Json> sources = read_ai_sources(settings);
  const std::optional<std::string> default_id = json_non_empty_string(settings, settings_key::kDefaultAiSourceId);
  const bool initialized = json_non_empty_string(settings, settings_key::kAiModelDefaultsInitializedAt).has_value();
  const bool defaults_kept = initialized && default_id == std::string(kOfficialSourceId);
  const bool make_default_form = make_default && !defaults_kept;

  std::optional<std::string> previous_model;
  for (const Json& source : sources) {
    if (!is_official_entry(source)) continue;
    previous_model = json_non_empty_string(source, "model");
    break;
  }
  std::erase_if(sources, is_official_entry);

  ModelListView view = view_model_list(models);
  const std::optional<std::string> model_name = json_non_empty_string(settings, settings_key::kModelName);
  const std::string model = choose_model(view, previous_model, model_name, !make_default || defaults_kept);

  Json record = {{"id", kOfficialSourceId}, {"name", kOfficialSourceName}, {"presetId", kOfficialPresetId},
                 {"baseURL", api_root},     {"apiKey", api_key},           {"protocol", "openai"},
                 {"model", model},          {"models", view.ids},          {"modelsMeta", view.meta}};
  sources.insert(sources.begin(), std::move(record));

  if (!settings.is_object()) return;
  put_json_list_text(settings, settings_key::kAiSources, sources);
  if (make_default_form) {
    settings[settings_key::kDefaultAiSourceId] = kOfficialSourceId;
    settings[settings_key::kApiEndpoint] = api_root;
    settings[settings_key::kApiKey] = api_key;
    settings[settings_key::kModelName] = model;
    for (const char* key : {settings_key::kModelNameWander, settings_key::kModelNameChatroom,
                            settings_key::kModelNameKnowledge, settings_key::kModelNameTorvane}) {
      auto current = json_non_empty_string(settings, key);
      bool keep = current && (view.id_set.empty() || view.id_set.count(*current));
      settings[key] = keep ? *current : std::string();
    }
    if (!settings.contains(settings_key::kAiModelDefaultsInitializedAt))
      settings[settings_key::kAiModelDefaultsInitializedAt] = now_millis_text();
  }
  settings[settings_key::kVideoEndpoint] = api_root;
  settings[settings_key::kVideoApiKey] = api_key;
  put_json_list_text(settings, settings_key::kOfficialModels, models);
}

bool refresh_official_source_from_cache(Json& settings) {
  std::vector<Json> cached = read_cached_official_models(settings);
  if (cached.empty()) return false;
  build_official_ai_source(settings, cached, false);
  return true;
}

}  // namespace zarvo
