// Masking and restoring secrets of the settings object.
#include "commands/system/settings_secrets.h"

#include <map>

#include "app_state/settings_keys.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"

namespace zarvo {

namespace {

constexpr const char* kSourceKeyMembers[] = {"apiKey", "key", "api_key"};

bool is_session_key(std::string_view key) {
  return key == settings_key::kAuthSession || key == settings_key::kAuthSessions;
}

Json mask_sources(const Json& sources) {
  if (!sources.is_array()) return sources;
  Json out = sources;
  for (Json& source : out) {
    if (!source.is_object()) continue;
    for (const char* member : kSourceKeyMembers) {
      auto it = source.find(member);
      if (it != source.end() && it->is_string() && !trim_text(it->get<std::string>()).empty())
        *it = mask_secret_text(it->get<std::string>());
    }
  }
  return out;
}

}  // namespace

bool is_secret_setting_key(std::string_view key) {
  if (is_session_key(key) || key == settings_key::kEmbeddingKey) return true;
  std::string lowered = text_ascii_lower(key);
  if (ends_with(lowered, "_json")) return false;
  return ends_with(lowered, "api_key") || ends_with(lowered, "_token") || ends_with(lowered, "_secret") ||
         lowered.find("password") != std::string::npos || ends_with(lowered, "_access_key");
}

Json mask_settings_secrets(const Json& settings) {
  if (!settings.is_object()) return settings;
  Json out = settings;
  for (auto& [key, value] : out.items()) {
    if (!value.is_string() || trim_text(value.get<std::string>()).empty()) continue;
    if (is_secret_setting_key(key)) {
      value = mask_secret_text(is_session_key(key) ? std::string_view() : std::string_view(value.get<std::string>()));
    } else if (key == settings_key::kAiSources) {
      if (auto sources = parse_json_value(value.get<std::string>()); sources && sources->is_array())
        value = json_compact_text(mask_sources(*sources));
    }
  }
  return out;
}

Json restore_masked_secrets(const Json& payload, const Json& stored) {
  if (!payload.is_object()) return payload;
  Json out = Json::object();
  for (const auto& [key, value] : payload.items()) {
    if (is_masked_secret(value) && (is_secret_setting_key(key) || key == settings_key::kAiSources)) continue;
    out[key] = value;
  }
  auto it = out.find(settings_key::kAiSources);
  if (it == out.end() || !it->is_string()) return out;
  auto sources = parse_json_value(it->get<std::string>());
  if (!sources || !sources->is_array()) return out;

  std::map<std::string, Json> stored_by_id;
  if (auto stored_sources = parse_json_setting(stored, settings_key::kAiSources); stored_sources && stored_sources->is_array()) {
    for (const Json& source : *stored_sources) {
      std::string id = json_text(source, "id");
      if (!id.empty()) stored_by_id[id] = source;
    }
  }
  bool changed = false;
  for (Json& source : *sources) {
    if (!source.is_object()) continue;
    auto previous = stored_by_id.find(json_text(source, "id"));
    for (const char* member : kSourceKeyMembers) {
      auto field = source.find(member);
      if (field == source.end() || !is_masked_secret(*field)) continue;
      changed = true;
      if (previous != stored_by_id.end() && previous->second.contains(member)) {
        *field = previous->second[member];
      } else {
        source.erase(member);
      }
    }
  }
  if (changed) *it = json_compact_text(*sources);
  return out;
}

}  // namespace zarvo
