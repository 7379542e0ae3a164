// Only plain ASCII is left bare: a byte beyond it may be a space or a mark
// the person cannot tell from one, and quoted it reads back the same.
#include "helpers/shell_quoting.h"

namespace zarvo {

namespace {

bool bare_byte(char c, bool first) {
  if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9')) return true;
  // "A=b" as a first word is an assignment, not a program.
  if (c == '=') return !first;
  return std::string_view("_-./:,+@%").find(c) != std::string_view::npos;
}

// A first word the shell takes as its own ("time" runs no program).
bool reserved_word(std::string_view word) {
  static constexpr std::string_view kWords[] = {"case",   "coproc", "do",   "done",     "elif", "else",
                                                "esac",   "fi",     "for",  "function", "if",   "in",
                                                "select", "then",   "time", "until",    "while"};
  for (std::string_view reserved : kWords)
    if (word == reserved) return true;
  return false;
}

}  // namespace

std::string shell_quoted_word(std::string_view word, bool first) {
  bool bare = !word.empty() && !(first && reserved_word(word));
  for (char c : word) bare = bare && bare_byte(c, first);
  if (bare) return std::string(word);
  std::string out = "'";
  for (char c : word) {
    if (c == '\'') out += "'\\''";
    else out += c;
  }
  return out + "'";
}

std::string shell_quoted_command(const std::vector<std::string>& argv) {
  std::string out;
  for (size_t i = 0; i < argv.size(); ++i) {
    if (i > 0) out += ' ';
    out += shell_quoted_word(argv[i], i == 0);
  }
  return out;
}

}  // namespace zarvo
