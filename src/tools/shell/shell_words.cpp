// The word splitter as a state machine over the command's bytes; every
// special character is ASCII, so multi-byte characters pass through whole.
#include "tools/shell/shell_words.h"

#include <utility>

namespace zarvo {

namespace {

enum class State {
  Delimiter,
  Backslash,
  Unquoted,
  UnquotedBackslash,
  SingleQuoted,
  DoubleQuoted,
  DoubleQuotedBackslash,
  Comment,
};

bool is_separator(char c) { return c == ' ' || c == '\t' || c == '\n'; }

}  // namespace

Result<std::vector<std::string>> split_shell_words(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  State state = State::Delimiter;
  auto end_word = [&] { words.push_back(std::exchange(word, std::string())); };
  for (char c : text) {
    switch (state) {
      case State::Delimiter:
        if (c == '\'') state = State::SingleQuoted;
        else if (c == '"') state = State::DoubleQuoted;
        else if (c == '\\') state = State::Backslash;
        else if (c == '#') state = State::Comment;
        else if (!is_separator(c)) {
          word.push_back(c);
          state = State::Unquoted;
        }
        break;
      case State::Backslash:  // a line continuation between words starts nothing
        if (c == '\n') {
          state = State::Delimiter;
        } else {
          word.push_back(c);
          state = State::Unquoted;
        }
        break;
      case State::Unquoted:
        if (c == '\'') state = State::SingleQuoted;
        else if (c == '"') state = State::DoubleQuoted;
        else if (c == '\\') state = State::UnquotedBackslash;
        else if (is_separator(c)) {
          end_word();
          state = State::Delimiter;
        } else {
          word.push_back(c);
        }
        break;
      case State::UnquotedBackslash:
        if (c != '\n') word.push_back(c);
        state = State::Unquoted;
        break;
      case State::SingleQuoted:
        if (c == '\'') state = State::Unquoted;
        else word.push_back(c);
        break;
      case State::DoubleQuoted:
        if (c == '"') state = State::Unquoted;
        else if (c == '\\') state = State::DoubleQuotedBackslash;
        else word.push_back(c);
        break;
      case State::DoubleQuotedBackslash:
        if (c == '$' || c == '`' || c == '"' || c == '\\') {
          word.push_back(c);
        } else if (c != '\n') {
          word.push_back('\\');
          word.push_back(c);
        }
        state = State::DoubleQuoted;
        break;
      case State::Comment:
        if (c == '\n') state = State::Delimiter;
        break;
    }
  }
  switch (state) {
    case State::SingleQuoted:
    case State::DoubleQuoted:
    case State::DoubleQuotedBackslash: return make_error("missing closing quote");
    case State::Backslash:
    case State::UnquotedBackslash:
      word.push_back('\\');
      end_word();
      break;
    case State::Unquoted: end_word(); break;
    case State::Delimiter:
    case State::Comment: break;
  }
  return words;
}

}  // namespace zarvo
