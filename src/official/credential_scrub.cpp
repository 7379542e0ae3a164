// Removing official credentials from a settings object.
#include "official/credential_scrub.h"

#include <algorithm>
#include <vector>

#include "helpers/text_basics.h"

namespace zarvo {

namespace {

std::optional<std::string> trimmed_string_member(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  std::string t = trim_text(it->get_ref<const std::string&>());
  if (t.empty()) return std::nullopt;
  return t;
}

std::optional<Json> parse_json(const std::string& text) {
  Json v = Json::parse(text, nullptr, false);
  if (v.is_discarded()) return std::nullopt;
  return v;
}

}  // namespace

std::optional<Json> read_stored_session_object(const Json& settings) {
  if (!settings.is_object()) return std::nullopt;
  auto text = trimmed_string_member(settings, "zarvo_auth_session_json");
  if (!text) return std::nullopt;
  auto v = parse_json(*text);
  if (!v || !v->is_object()) return std::nullopt;
  return v;
}

std::optional<std::string> session_access_token(const Json& session) {
  if (!session.is_object()) return std::nullopt;
  if (auto t = trimmed_string_member(session, "accessToken")) return t;
  return trimmed_string_member(session, "access_token");
}

void scrub_official_credentials(Json& settings, const std::optional<Json>& session) {
  std::vector<std::string> credentials;
  if (session) {
    if (auto token = session_access_token(*session)) credentials.push_back(*token);
    auto key = trimmed_string_member(*session, "apiKey");
    if (!key) key = trimmed_string_member(*session, "api_key");
    if (key && std::find(credentials.begin(), credentials.end(), *key) == credentials.end())
      credentials.push_back(*key);
  }
  auto is_credential = [&](const std::string& v) {
    return std::find(credentials.begin(), credentials.end(), v) != credentials.end();
  };
  if (!settings.is_object()) return;

  if (auto sources_text = trimmed_string_member(settings, "ai_sources_json")) {
    Json list = Json::array();
    if (auto parsed = parse_json(*sources_text); parsed && parsed->is_array()) list = *parsed;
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
    if (changed) settings["ai_sources_json"] = json_compact_text(list);
  }

  settings["zarvo_auth_session_json"] = "";
  for (const char* key : {"api_key", "video_api_key"}) {
    if (auto v = trimmed_string_member(settings, key); v && is_credential(*v)) settings[key] = "";
  }
  if (auto it = settings.find("zarvo_auth_sessions_json"); it != settings.end() && it->is_string()) {
    if (auto map = parse_json(it->get<std::string>()); map && map->is_object()) {
      for (auto& [realm, entry] : map->items()) {
        if (!entry.is_object()) continue;
        for (const char* k : {"accessToken", "access_token", "refreshToken", "refresh_token", "apiKey", "api_key"})
          entry.erase(k);
      }
      settings["zarvo_auth_sessions_json"] = json_compact_text(*map);
    }
  }
}

}  // namespace zarvo
