#include "tools/app_cli/app_cli_words.h"

#include "helpers/text_basics.h"

namespace zarvo {

std::vector<std::string> split_app_cli_words(std::string_view raw) {
  const std::string_view text = trim_view(raw);
  std::vector<std::string> words;
  std::string word;
  char quote = 0;
  size_t pos = 0;
  while (pos < text.size()) {
    const char c = text[pos];
    if (quote == 0) {
      size_t len = 0;
      if (is_space_char_at(text, pos, len)) {
        if (!word.empty()) words.push_back(std::move(word));
        word.clear();
        pos += len;
        continue;
      }
      if (c == '"' || c == '\'') {
        quote = c;
        ++pos;
        continue;
      }
      if (c == '\\') {
        if (pos + 1 >= text.size()) {
          word.push_back('\\');
          ++pos;
          continue;
        }
        const size_t next = text_char_length_at(text, pos + 1);
        word.append(text.substr(pos + 1, next));
        pos += 1 + next;
        continue;
      }
    } else {
      if (c == quote) {
        quote = 0;
        ++pos;
        continue;
      }
      if (c == '\\' && pos + 1 < text.size() && (text[pos + 1] == quote || text[pos + 1] == '\\')) {
        word.push_back(text[pos + 1]);
        pos += 2;
        continue;
      }
    }
    const size_t len = text_char_length_at(text, pos);
    word.append(text.substr(pos, len));
    pos += len;
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

std::vector<std::string> words_after(const std::vector<std::string>& words, size_t first) {
  if (first >= words.size()) return {};
  return {words.begin() + static_cast<std::ptrdiff_t>(first), words.end()};
}

}  // namespace zarvo
