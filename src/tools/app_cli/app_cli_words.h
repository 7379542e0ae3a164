// Splitting a text command of the command tool into words: quotes and
// backslashes join, nothing else is special ("#" is an ordinary character),
// and a quote left open keeps the rest of the text, blanks included, in the
// last word. The legacy command forms split otherwise (tools/compat).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zarvo {

std::vector<std::string> split_app_cli_words(std::string_view text);

// The words from index `first` on (none past the end).
std::vector<std::string> words_after(const std::vector<std::string>& words, size_t first);

}  // namespace zarvo
