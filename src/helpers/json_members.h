// Reading single members of JSON objects the forgiving way that payloads and
// the flat settings object are read: a text member is a JSON string used
// trimmed (json_string_member alone keeps it as it stands), a flag is a JSON
// boolean, and anything else counts as missing, never as an error. The
// object itself is never changed.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "json/json_write.h"

namespace zarvo {

// The member's string value trimmed, or none when the value is not an object,
// the member is missing, is no string or is blank.
std::optional<std::string> json_non_empty_string(const Json& object, std::string_view key);
// The member's string value as it stands (not trimmed, "" kept), or none
// when the value is not an object or the member is missing or no string.
std::optional<std::string> json_string_member(const Json& object, std::string_view key);
// The member's string value trimmed; empty when missing or not a string.
std::string json_text(const Json& object, std::string_view key);
// The same without a copy: a view into the object, valid while it lives.
std::string_view json_text_view(const Json& object, std::string_view key);
// As json_text, falling back to the snake_case form of the name only when the
// camelCase member is absent ("presetId" is also read as "preset_id").
std::string json_str_camel_or_snake(const Json& object, std::string_view key);
// The first of the listed members that holds a non-blank text, trimmed; none
// for a missing payload or one that is no object.
std::optional<std::string> first_payload_text(const Json& payload, std::initializer_list<std::string_view> keys);
std::optional<std::string> first_payload_text(const Json* payload, std::initializer_list<std::string_view> keys);
// The member of an object, whatever its value; null when absent or no object.
const Json* find_member(const Json& object, std::string_view key);
// The member copied as stored when present (null included), else `fallback`.
Json member_or(const Json& object, std::string_view key, Json fallback);
// The member when it is a JSON boolean.
std::optional<bool> json_bool_member(const Json& object, std::string_view key);
// A count setting: a non-negative JSON integer, or a text of decimal digits
// (trimmed, one leading "+" allowed) that fits in 64 bits; none otherwise.
std::optional<uint64_t> json_count_member(const Json& object, std::string_view key);
// A JSON whole number within 64 signed bits; none for a missing value,
// fractions (1500.0 included), exponents, texts of digits and larger numbers.
std::optional<int64_t> json_int64(const Json* value);
// The same for a member.
std::optional<int64_t> json_int64_member(const Json& object, std::string_view key);
// A value that is itself a string, trimmed; none for other values or blanks.
std::optional<std::string> json_self_text(const Json& value);

// The trimmed text of a "_json" setting parsed as JSON; nothing when absent,
// not text, blank or not exactly one JSON value.
std::optional<Json> parse_json_setting(const Json& settings, std::string_view key);

}  // namespace zarvo
