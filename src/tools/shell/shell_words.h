// Splitting a shell tool's command text into an argument vector: quotes,
// backslash escapes and comments as a POSIX shell reads them, and nothing
// more (no variables, globbing, pipes or redirections).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace zarvo {

// The words of `text`, or "missing closing quote" when it ends inside a
// quoted part. Carriage return is a word character; a backslash at the very
// end stays in the last word.
Result<std::vector<std::string>> split_shell_words(std::string_view text);

}  // namespace zarvo
