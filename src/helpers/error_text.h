// How failures of libraries and the system become this system's error texts,
// and small conversions shared by many modules.
#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <system_error>

#include "json/json_write.h"

namespace zarvo {

// The display texts of failures, unchanged and without a prefix.
std::string io_error_message(const std::error_code& error);
std::string json_error_message(const nlohmann::json::exception& error);

// Shallow merge: a target that is not an object becomes {} first; members of
// an object source replace the target's.
void merge_json_object(Json& target, Json source);
// "+7", " 42 ", "-3": the value; anything else, or out of range: none.
std::optional<int64_t> parse_optional_i64(const std::optional<std::string>& text);
// Adds each record's name with A-Z lower-cased.
template <class Records>
void collect_lowercase_names(std::set<std::string>& names, const Records& records);
std::string lowercase_ascii_name(std::string_view name);

template <class Records>
void collect_lowercase_names(std::set<std::string>& names, const Records& records) {
  for (const auto& record : records) names.insert(lowercase_ascii_name(record.name));
}

}  // namespace zarvo
