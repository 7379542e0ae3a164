// Reading the flat settings object: trimmed texts, JSON held as text under
// "_json" keys, and the camelCase-or-snake_case member lookup of sources.
// Unreadable values count as missing, never as errors.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "helpers/file_utils.h"
#include "helpers/text_basics.h"
#include "json/json_write.h"

namespace zarvo {

// Trims and removes every trailing "/" (a base URL's cleaned form).
std::string trim_url_slashes(std::string_view text);

// The member's string value, trimmed; empty when missing or not a string.
std::string json_text(const Json& object, std::string_view key);
// As json_text, falling back to the snake_case form of the name
// ("presetId" is also read as "preset_id").
std::string json_str_camel_or_snake(const Json& object, std::string_view key);

// The trimmed text of a "_json" setting parsed as JSON; nothing when absent,
// not text, blank or not valid JSON.
std::optional<Json> parse_json_setting(const Json& settings, std::string_view key);
// Parses JSON text leniently (nothing on any error).
std::optional<Json> parse_json_text(std::string_view text);

}  // namespace zarvo
