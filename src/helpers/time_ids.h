// Time stamps and ids: decimal millisecond texts and "prefix-<digits>" ids.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace zarvo {

// Whole milliseconds since 1970-01-01 UTC (0 before that).
int64_t now_millis();
// The same as decimal text, without sign, leading zeros or fraction.
std::string now_millis_text();
// "<prefix>-<millis>": ids made in the same millisecond never collide; the
// digits move forward past the last id handed out.
std::string make_id(std::string_view prefix);

}  // namespace zarvo
