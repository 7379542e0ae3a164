// Removing official credentials from a settings object.
#include "app_state/credential_scrub.h"

#include <algorithm>
#include <vector>

#include "app_state/settings_keys.h"
#include "helpers/json_members.h"
#include "helpers/text_paths.h"
#include "records/credential_protect.h"

namespace zarvo {

namespace {

const char kCachedKeyMembers[] = "apiKey,api_key";

// Applies `change` to the key members of each record of the cached key list
// and writes the list back when the setting held one.
template <class Change>
void change_cached_api_keys(Json& settings, Change&& change) {
  if (!settings.is_object()) return;
  auto text = json_non_empty_string(settings, settings_key::kAuthApiKeys);
  if (!text) return;
  auto list = parse_json_value(*text);
  if (!list || !list->is_array()) return;
  for (Json& record : *list) for_each_credential_key(record, kCachedKeyMembers, change);
  settings[settings_key::kAuthApiKeys] = json_compact_text(*list);
}

}  // namespace

std::optional<Json> read_stored_session_object(const Json& settings) {
  if (!settings.is_object()) return std::nullopt;
  auto text = json_non_empty_string(settings, settings_key::kAuthSession);
  if (!text) return std::nullopt;
  auto v = parse_json_value(*text);
  if (!v || !v->is_object()) return std::nullopt;
  return v;
}

std::optional<std::string> session_access_token(const Json& session) {
  if (!session.is_object()) return std::nullopt;
  if (auto t = json_non_empty_string(session, "accessToken")) return t;
  return json_non_empty_string(session, "access_token");
}

void scrub_official_credentials(Json& settings, const std::optional<Json>& session) {
  std::vector<std::string> credentials;
  if (session) {
    if (auto token = session_access_token(*session)) credentials.push_back(*token);
    auto key = json_non_empty_string(*session, "apiKey");
    if (!key) key = json_non_empty_string(*session, "api_key");
    if (key && std::find(credentials.begin(), credentials.end(), *key) == credentials.end())
      credentials.push_back(*key);
  }
  auto is_credential = [&](const std::string& v) {
    return std::find(credentials.begin(), credentials.end(), v) != credentials.end();
  };
  if (!settings.is_object()) return;

  if (auto sources_text = json_non_empty_string(settings, settings_key::kAiSources)) {
    Json list = Json::array();
    if (auto parsed = parse_json_value(*sources_text); parsed && parsed->is_array()) list = *parsed;
    bool changed = false;
    for (auto& element : list) {
      if (!element.is_object()) continue;
      auto id = element.find("id");
      if (id == element.end() || !id->is_string() || id->get_ref<const std::string&>() != "zarvo_official_auto")
        continue;
      std::string key;
      if (auto k = element.find("apiKey"); k != element.end() && k->is_string()) key = k->get<std::string>();
      if (!key.empty() && !credentials.empty() && !is_credential(key)) continue;
      element["apiKey"] = "";
      changed = true;
    }
    if (changed) settings[settings_key::kAiSources] = json_compact_text(list);
  }

  settings[settings_key::kAuthSession] = "";
  for (const char* key : {settings_key::kApiKey, settings_key::kVideoApiKey}) {
    if (auto v = json_non_empty_string(settings, key); v && is_credential(*v)) settings[key] = "";
  }
  if (auto it = settings.find(settings_key::kAuthSessions); it != settings.end() && it->is_string()) {
    if (auto map = parse_json_value(it->get<std::string>()); map && map->is_object()) {
      for (auto& [realm, entry] : map->items()) {
        if (!entry.is_object()) continue;
        for (const char* k : {"accessToken", "access_token", "refreshToken", "refresh_token", "apiKey", "api_key"})
          entry.erase(k);
      }
      settings[settings_key::kAuthSessions] = json_compact_text(*map);
    }
  }
}

void seal_cached_api_keys(Json& settings) {
  change_cached_api_keys(settings, [](std::string& key) { key = protect_credential(key); });
}

void open_cached_api_keys(Json& settings) {
  change_cached_api_keys(settings, [](std::string& key) { key = restore_credential(key); });
}

}  // namespace zarvo
