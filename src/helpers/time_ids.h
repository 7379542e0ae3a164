// Time stamps and ids: decimal millisecond texts and "prefix-<digits>" ids,
// and the reading of a time value out of a stored record field.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/json_write.h"

namespace zarvo {

// Whole milliseconds since 1970-01-01 UTC (0 before that).
int64_t now_millis();
unsigned __int128 now_millis_u128();
// The same as decimal text, without sign, leading zeros or fraction.
std::string now_millis_text();
// "<prefix>-<millis>": ids made in the same millisecond never collide; the
// digits move forward past the last id handed out.
std::string make_id(std::string_view prefix);
// The record id scheme: the same as make_id, so two records made in one
// millisecond never share an id.
std::string timestamped_id(std::string_view prefix);

// An RFC 3339 date-time with its offset in Unix milliseconds (fraction cut
// to milliseconds); none for any other text.
std::optional<int64_t> parse_rfc3339_instant(std::string_view text);

// A millisecond count read from a record field: a positive number or digit
// text (below 10^12 counted as seconds), an RFC 3339 date-time, or
// "YYYY-MM-DD HH:MM:SS" / "YYYY/MM/DD HH:MM:SS" taken as UTC.
std::optional<int64_t> parse_datetime_text(const Json* value);

}  // namespace zarvo
