// Masking and restoring secrets of the settings object.
#include "commands/system/settings_secrets.h"

#include "app_state/settings_keys.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"

namespace zarvo {

namespace {

bool is_session_key(std::string_view key) {
  return key == settings_key::kAuthSession || key == settings_key::kAuthSessions;
}

// The JSON a setting holds as text (an object or an array), if any.
std::optional<Json> json_held_as_text(const Json& value) {
  if (!value.is_string()) return std::nullopt;
  std::string_view text = trim_view(value.get_ref<const std::string&>());
  if (!text.starts_with('{') && !text.starts_with('[')) return std::nullopt;
  auto parsed = parse_json_value(text);
  if (!parsed || !parsed->is_structured()) return std::nullopt;
  return parsed;
}

// The stored form of a setting as a JSON value: parsed when held as text.
Json stored_json(const Json& stored, std::string_view key) {
  if (!stored.is_object()) return nullptr;
  auto it = stored.find(key);
  if (it == stored.end()) return nullptr;
  if (auto parsed = json_held_as_text(*it)) return std::move(*parsed);
  return *it;
}

}  // namespace

Json mask_settings_secrets(const Json& settings) {
  if (!settings.is_object()) return settings;
  Json out = settings;
  for (auto& [key, value] : out.items()) {
    if (value.is_structured()) {
      mask_secret_members(value);
      continue;
    }
    if (!value.is_string() || trim_text(value.get_ref<const std::string&>()).empty()) continue;
    if (is_secret_setting_key(key)) {
      value = mask_secret_text(is_session_key(key) ? std::string_view() : std::string_view(value.get<std::string>()));
    } else if (auto held = json_held_as_text(value); held && mask_secret_members(*held)) {
      // Untouched texts stay as they were written; only a masked one is rewritten.
      value = json_compact_text(*held);
    }
  }
  return out;
}

Json restore_masked_secrets(const Json& payload, const Json& stored) {
  if (!payload.is_object()) return payload;
  Json out = Json::object();
  for (const auto& [key, value] : payload.items()) {
    if (is_masked_secret(value) && (is_secret_setting_key(key) || key == settings_key::kAiSources)) continue;
    Json kept = value;
    if (kept.is_structured()) {
      restore_secret_members(kept, stored_json(stored, key));
    } else if (auto held = json_held_as_text(kept); held && restore_secret_members(*held, stored_json(stored, key))) {
      kept = json_compact_text(*held);
    }
    out[key] = std::move(kept);
  }
  return out;
}

bool setting_value_unchanged(const Json& stored, std::string_view key, const Json& value) {
  if (!stored.is_object()) return false;
  auto it = stored.find(key);
  if (it == stored.end()) return false;
  if (*it == value) return true;
  auto held = json_held_as_text(*it);
  auto given = json_held_as_text(value);
  return held && given && *held == *given;
}

}  // namespace zarvo
