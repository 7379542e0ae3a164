// A command's words written as a POSIX shell reads them back: the text a
// person is shown of what will run, which pasted into sh gives the same
// words, none split, joined or expanded.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zarvo {

// `word` bare where every byte of it means nothing to a shell (letters,
// digits and _ - . / : , + @ %; = outside the first word, and no first
// word the shell reserves, such as time), else in single quotes, each '
// inside as '\''. The empty word is ''.
std::string shell_quoted_word(std::string_view word, bool first = false);

// The words so quoted, joined by single spaces.
std::string shell_quoted_command(const std::vector<std::string>& argv);

}  // namespace zarvo
