// Reading channel payload members: a text member is a JSON string trimmed,
// absent when missing, of another type or blank; a boolean member counts only
// when it is a JSON boolean. The payload itself is never changed.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "ai_model_manager/settings_json.h"
#include "json/json_write.h"

namespace zarvo {

inline std::optional<std::string> payload_text(const Json& payload, std::string_view key) {
  return json_non_empty_string(payload, key);
}

// The member, or the payload itself when that is a string.
inline std::optional<std::string> payload_text_or_self(const Json& payload, std::string_view key) {
  if (auto text = payload_text(payload, key)) return text;
  if (!payload.is_string()) return std::nullopt;
  std::string text = trim_text(payload.get_ref<const std::string&>());
  if (text.empty()) return std::nullopt;
  return text;
}

inline std::optional<bool> payload_bool(const Json& payload, std::string_view key) {
  if (!payload.is_object()) return std::nullopt;
  auto it = payload.find(key);
  if (it == payload.end() || !it->is_boolean()) return std::nullopt;
  return it->get<bool>();
}

}  // namespace zarvo
