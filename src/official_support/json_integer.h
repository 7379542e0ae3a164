// Integers read from the official service's JSON, which writes times and
// counts as numbers or as texts of digits.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "json/json_write.h"

namespace zarvo {

// An integer read from a JSON value: integers (an unsigned one past the
// signed range gives the largest), fractions truncated toward zero
// (saturating), a trimmed text of an optional sign and decimal digits.
std::optional<int64_t> json_to_i64(const Json& value);
// json_to_i64 of an object's member; none without the member.
std::optional<int64_t> json_field_i64(const Json& value, std::string_view key);

}  // namespace zarvo
