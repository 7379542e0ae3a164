// One-line forms of multi-line texts for log lines.
#pragma once

#include <string>
#include <string_view>

namespace zarvo {

// Line feeds become spaces; trimmed; cut to `max_chars` characters, no marker.
std::string flatten_newlines(std::string_view text, size_t max_chars);

}  // namespace zarvo
