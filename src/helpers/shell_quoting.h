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
// inside as '\''. The empty word is ''. A word holding a character the
// person cannot see as itself (a control character other than a tab or a
// line break, a format or bidi character such as U+202E or U+200B, a line
// or paragraph separator, a byte that is no UTF-8) is written in bash's
// $'…' form instead, each such character as its escape (\r, \e, \x7f,
// \u202e, \U000e0041, \xff), which bash in a UTF-8 locale reads back to
// the same bytes.
std::string shell_quoted_word(std::string_view word, bool first = false);

// The words so quoted, joined by single spaces.
std::string shell_quoted_command(const std::vector<std::string>& argv);

// True where `text` holds a character the person cannot see as itself, as
// above.
bool holds_unseen_character(std::string_view text);

// A line of a card that may name files of the workspace: each of its parts
// between spaces and the card's own punctuation（），；、：that holds a
// character the person cannot see is written in the $'…' form above; the
// line is kept as it is where it holds none.
std::string shown_with_unseen_escaped(std::string_view line);

}  // namespace zarvo
