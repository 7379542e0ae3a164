// Readers of optional texts and millisecond time-stamp texts that chat
// payloads, the wander history and the memory maintenance share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace zarvo {

// The text unchanged (surrounding white space kept) when it has a
// non-white-space character; none otherwise.
std::optional<std::string> keep_if_not_blank(const std::optional<std::string>& text);

// A trimmed optional sign and decimal digits fitting 64 bits; 0 for anything
// else (a lone sign, an overflow, a date).
int64_t parse_millis_or_zero(std::string_view text);

}  // namespace zarvo
