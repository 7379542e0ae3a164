// The system's JSON writer: exact number forms, escapes and layouts.
// nlohmann::json is the value type everywhere; its own dump() differs from the
// written forms the files and replies rely on (float digits, "1.0", escapes),
// so every text that leaves the process is written here.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace zarvo {

using Json = nlohmann::json;

// Appends `text` as a JSON string: only ", \, \b \t \n \f \r and \u00XX for
// the other control characters are escaped; everything else, non-ASCII and
// "/" included, is written unchanged.
void write_json_string(std::string& out, std::string_view text);

// Appends a double in the shortest form that reads back to the same value:
// plain notation with at least one decimal for decimal exponents -5..15
// (1.0, 0.00001), otherwise 1e+16 / 2.5e-7; a non-finite value is null.
void write_json_double(std::string& out, double value);

// Appends an integer in plain decimal.
void write_json_int(std::string& out, long long value);
void write_json_uint(std::string& out, unsigned long long value);

// Objects are written with their keys sorted, unless the object carries a
// member order: `with_member_order` adds one as a hidden member (a binary
// value, which no parsed text can hold), and the writers then write the named
// members first, in that order, then any others sorted. The order itself is
// never written. Code that reads the value sees the hidden member, so set it
// last, on a value that is about to be written.
inline constexpr std::string_view kMemberOrderKey = std::string_view("\0member-order", 13);
Json with_member_order(Json object, std::span<const std::string_view> keys);

// Appends a JSON value. Compact: no spaces or line breaks. Pretty: two-space
// indent, "key": value, one member or element per line, {} and [] when empty.
// `depth` is the nesting depth of the position where the value starts.
void write_json_compact(std::string& out, const Json& value);
void write_json_pretty(std::string& out, const Json& value, int depth = 0);

std::string json_compact_text(const Json& value);
std::string json_pretty_text(const Json& value);

// A line break followed by the indent of `depth` levels.
void write_json_newline_indent(std::string& out, int depth);

}  // namespace zarvo
