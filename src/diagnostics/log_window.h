// Whether a host log line falls within a diagnostic report's time window.
#pragma once

#include <cstdint>
#include <string_view>

namespace zarvo {

// True when the line is a JSON object whose "ts" (decimal Unix milliseconds,
// as our log writer stamps it, or an RFC 3339 date-time with its offset) is
// at most max(window_minutes, 1) minutes before `now_ms`. Lines from the
// future pass; lines without a readable time do not.
bool log_line_within_window(int64_t now_ms, int64_t window_minutes, std::string_view line);

}  // namespace zarvo
