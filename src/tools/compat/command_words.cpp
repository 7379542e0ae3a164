// A small state machine over the command line's characters. Only blank, tab
// and line feed separate words here, as in a shell; the fallback split uses
// every Unicode white space.
#include "tools/compat/command_words.h"

#include "helpers/text_basics.h"

namespace zarvo {

namespace {

enum class State {
  Between,           // between words
  Backslash,         // after a backslash that starts a word
  Unquoted,          // inside a word
  UnquotedBackslash, // after a backslash inside a word
  SingleQuoted,
  DoubleQuoted,
  DoubleQuotedBackslash,
  Comment,
};

bool is_separator(char c) { return c == ' ' || c == '\t' || c == '\n'; }

}  // namespace

std::optional<std::vector<std::string>> split_shell_words(std::string_view text) {
  std::vector<std::string> words;
  std::string word;
  State state = State::Between;
  for (char c : text) {
    switch (state) {
      case State::Between:
        if (c == '\'') state = State::SingleQuoted;
        else if (c == '"') state = State::DoubleQuoted;
        else if (c == '\\') state = State::Backslash;
        else if (c == '#') state = State::Comment;
        else if (!is_separator(c)) {
          word.push_back(c);
          state = State::Unquoted;
        }
        break;
      case State::Backslash:
        // A backslash before a line feed joins the lines.
        if (c == '\n') {
          state = State::Between;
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
          words.push_back(std::move(word));
          word.clear();
          state = State::Between;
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
        // Inside double quotes a backslash escapes only these; before any
        // other character it stays.
        if (c == '$' || c == '`' || c == '"' || c == '\\') {
          word.push_back(c);
        } else if (c != '\n') {
          word.push_back('\\');
          word.push_back(c);
        }
        state = State::DoubleQuoted;
        break;
      case State::Comment:
        if (c == '\n') state = State::Between;
        break;
    }
  }
  switch (state) {
    case State::SingleQuoted:
    case State::DoubleQuoted:
    case State::DoubleQuotedBackslash:
      return std::nullopt;
    case State::Backslash:
    case State::UnquotedBackslash:
      // A trailing backslash stays as written.
      word.push_back('\\');
      words.push_back(std::move(word));
      break;
    case State::Unquoted:
      words.push_back(std::move(word));
      break;
    case State::Between:
    case State::Comment:
      break;
  }
  return words;
}

std::vector<std::string> split_command_words(std::string_view text) {
  if (auto words = split_shell_words(text)) return std::move(*words);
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
