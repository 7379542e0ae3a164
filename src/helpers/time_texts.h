// Millisecond time stamps read from texts and written in the readable
// RFC 3339 UTC form ("2023-11-14T22:13:20.123Z", no fraction when it is zero).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zarvo {

// A decimal integer with an optional leading sign and nothing else; none
// for a sign alone, any other character or a value beyond 64 bits.
std::optional<int64_t> parse_signed_decimal(std::string_view text);

// A time stamp from a trimmed text: an integer of at least 10^12 (absolute)
// is taken as milliseconds, one of at least 10^9 as seconds; otherwise an
// RFC 3339 date-time with any single separator character and a "Z" or
// "±HH:MM" offset. None for an empty text, smaller integers and anything else.
std::optional<int64_t> parse_int_text(std::string_view text);
// The same reading under its older name.
inline std::optional<int64_t> parse_timestamp_millis(std::string_view text) { return parse_int_text(text); }
// The readable form; none outside the years 0000 to 9999.
std::optional<std::string> millis_to_rfc3339(int64_t millis);
// The current time in the readable form.
std::string now_iso_text();
// A stored time text shown readable: blank and non-positive times give "",
// a text that is no time stays as it is (trimmed).
std::string millis_text_to_rfc3339(std::string_view text);

}  // namespace zarvo
