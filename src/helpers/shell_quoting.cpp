// Only plain ASCII is left bare: a byte beyond it may be a space or a mark
// the person cannot tell from one, and quoted it reads back the same. A
// character that shows as nothing, moves the text around it or is taken by
// the page (an escape sequence) is written as its escape.
#include "helpers/shell_quoting.h"

#include "core/utf8.h"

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

// Controls (C0 but the tab and the line break, DEL, C1), Unicode's format
// characters (Cf: the bidi embeddings, overrides and isolates, the zero
// width ones, the soft hyphen, the tags) and the line and paragraph
// separators.
bool unseen_code_point(char32_t cp) {
  if (cp < 0x20) return cp != '\t' && cp != '\n';
  if (cp >= 0x7F && cp <= 0x9F) return true;
  struct Range {
    char32_t from, to;
  };
  static constexpr Range kFormat[] = {
      {0x00AD, 0x00AD},   {0x0600, 0x0605},   {0x061C, 0x061C},   {0x06DD, 0x06DD},   {0x070F, 0x070F},
      {0x0890, 0x0891},   {0x08E2, 0x08E2},   {0x180E, 0x180E},   {0x200B, 0x200F},   {0x2028, 0x202E},
      {0x2060, 0x2064},   {0x2066, 0x206F},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},   {0x110BD, 0x110BD},
      {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3}, {0x1D173, 0x1D17A}, {0xE0001, 0xE0001},
      {0xE0020, 0xE007F},
  };
  for (const Range& r : kFormat)
    if (cp >= r.from && cp <= r.to) return true;
  return false;
}

void append_hex(std::string& out, unsigned long value, int digits) {
  static constexpr char kHex[] = "0123456789abcdef";
  for (int shift = (digits - 1) * 4; shift >= 0; shift -= 4) out.push_back(kHex[(value >> shift) & 0xF]);
}

// The word in bash's $'…' form: \ and ' escaped, a tab and a line break as
// themselves, the rest of what shows as itself as it is, every unseen
// character and every byte that is no UTF-8 as its escape, with all the
// digits its escape can take, so a hex digit after it is never read into it.
std::string ansi_c_quoted(std::string_view word) {
  std::string out = "$'";
  for (size_t pos = 0; pos < word.size();) {
    char32_t cp = 0;
    const size_t len = utf8_decode_at(word, pos, cp);
    if (len == 0) {
      out += "\\x";
      append_hex(out, static_cast<unsigned char>(word[pos]), 2);
      ++pos;
      continue;
    }
    if (cp == '\\' || cp == '\'') {
      out.push_back('\\');
      out.push_back(static_cast<char>(cp));
    } else if (!unseen_code_point(cp)) {
      out.append(word.substr(pos, len));
    } else if (cp < 0x80) {
      switch (cp) {
        case 0x07: out += "\\a"; break;
        case 0x08: out += "\\b"; break;
        case 0x0B: out += "\\v"; break;
        case 0x0C: out += "\\f"; break;
        case 0x0D: out += "\\r"; break;
        case 0x1B: out += "\\e"; break;
        default: out += "\\x"; append_hex(out, cp, 2);
      }
    } else if (cp <= 0xFFFF) {
      out += "\\u";
      append_hex(out, cp, 4);
    } else {
      out += "\\U";
      append_hex(out, cp, 8);
    }
    pos += len;
  }
  return out + "'";
}

// The card's own separators, between which a name stands.
constexpr std::string_view kCardSeparators[] = {" ", "（", "）", "，", "；", "、", "："};

size_t separator_at(std::string_view line, size_t pos) {
  for (std::string_view separator : kCardSeparators)
    if (line.substr(pos, separator.size()) == separator) return separator.size();
  return 0;
}

}  // namespace

bool holds_unseen_character(std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    char32_t cp = 0;
    const size_t len = utf8_decode_at(text, pos, cp);
    if (len == 0 || unseen_code_point(cp)) return true;
    pos += len;
  }
  return false;
}

std::string shell_quoted_word(std::string_view word, bool first) {
  if (holds_unseen_character(word)) return ansi_c_quoted(word);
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

std::string shown_with_unseen_escaped(std::string_view line) {
  if (!holds_unseen_character(line)) return std::string(line);
  std::string out;
  size_t part = 0;
  const auto flush = [&](size_t end) {
    const std::string_view text = line.substr(part, end - part);
    out += holds_unseen_character(text) ? ansi_c_quoted(text) : std::string(text);
  };
  for (size_t pos = 0; pos < line.size();) {
    if (const size_t len = separator_at(line, pos); len > 0) {
      flush(pos);
      out.append(line.substr(pos, len));
      pos += len;
      part = pos;
    } else {
      ++pos;
    }
  }
  flush(line.size());
  return out;
}

}  // namespace zarvo
