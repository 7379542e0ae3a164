// Splitting a legacy in-app command line into words the way a POSIX shell
// would (quotes, backslash escapes, "#" comments, nothing expanded), with a
// plain white-space split when a quote is left open.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo {

// The shell-style words of `text`; none when a quote is left open.
std::optional<std::vector<std::string>> split_shell_words(std::string_view text);

// The shell-style words, or the white-space separated pieces of `text` (quote
// characters and backslashes kept) when it cannot be split that way. Never fails.
std::vector<std::string> split_command_words(std::string_view text);

}  // namespace zarvo
