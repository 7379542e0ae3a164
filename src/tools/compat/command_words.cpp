// The shell tool's word splitter with a forgiving fallback. The fallback
// separates at every Unicode white space.
#include "tools/compat/command_words.h"

#include "helpers/text_basics.h"
#include "tools/shell/shell_words.h"

namespace zarvo {

std::vector<std::string> split_command_words(std::string_view text) {
  if (auto words = split_shell_words(text); words.ok()) return std::move(words).value();
  std::vector<std::string> pieces;
  std::string piece;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t len = 0;
    if (is_space_char_at(text, pos, len)) {
      if (!piece.empty()) pieces.push_back(std::move(piece));
      piece.clear();
      pos += len;
      continue;
    }
    len = text_char_length_at(text, pos);
    piece.append(text.substr(pos, len));
    pos += len;
  }
  if (!piece.empty()) pieces.push_back(std::move(piece));
  return pieces;
}

}  // namespace zarvo
