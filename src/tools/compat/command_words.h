// Splitting a legacy in-app command line into words: the shell's word rules
// (quotes, backslash escapes, "#" comments, nothing expanded), with a plain
// white-space split when a quote is left open, so a command line is never
// refused for its quoting.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zarvo {

// The shell-style words of `text`, or its white-space separated pieces
// (quote characters and backslashes kept) when a quote is left open.
std::vector<std::string> split_command_words(std::string_view text);

}  // namespace zarvo
