// Character-level text helpers of the logging code.
#include "logging/text_chars.h"

#include <cstdint>

namespace zarvo::log_text {

namespace {

bool is_continuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// Decodes the code point at `pos`; a malformed sequence counts as one byte.
uint32_t decode_at(std::string_view text, size_t pos, size_t& len) {
  unsigned char c = static_cast<unsigned char>(text[pos]);
  size_t need = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
  if (need == 0 || pos + need > text.size()) {
    len = 1;
    return 0xFFFD;
  }
  uint32_t cp = need == 1 ? c : need == 2 ? (c & 0x1F) : need == 3 ? (c & 0x0F) : (c & 0x07);
  for (size_t i = 1; i < need; ++i) {
    unsigned char d = static_cast<unsigned char>(text[pos + i]);
    if (!is_continuation(d)) {
      len = 1;
      return 0xFFFD;
    }
    cp = (cp << 6) | (d & 0x3F);
  }
  len = need;
  return cp;
}

bool is_space_code_point(uint32_t cp) {
  if (cp >= 0x09 && cp <= 0x0D) return true;
  switch (cp) {
    case 0x20: case 0x85: case 0xA0: case 0x1680: case 0x2028: case 0x2029:
    case 0x202F: case 0x205F: case 0x3000:
      return true;
    default:
      return cp >= 0x2000 && cp <= 0x200A;
  }
}

}  // namespace

uint32_t utf8_code_point_at(std::string_view text, size_t pos, size_t& len) { return decode_at(text, pos, len); }

size_t utf8_char_count(std::string_view text) {
  size_t n = 0;
  for (char c : text)
    if (!is_continuation(static_cast<unsigned char>(c))) ++n;
  return n;
}

std::string_view utf8_prefix(std::string_view text, size_t n) {
  size_t seen = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    if (is_continuation(static_cast<unsigned char>(text[i]))) continue;
    if (seen == n) return text.substr(0, i);
    ++seen;
  }
  return text;
}

std::string cut_chars_with_ellipsis(std::string_view text, size_t limit) {
  std::string_view head = utf8_prefix(text, limit);
  if (head.size() == text.size()) return std::string(text);
  std::string out(head);
  out += "...";
  return out;
}

bool utf8_space_at(std::string_view text, size_t& len) {
  if (text.empty()) {
    len = 0;
    return false;
  }
  return is_space_code_point(decode_at(text, 0, len));
}

std::string_view trim_unicode(std::string_view text) {
  size_t len = 0;
  while (!text.empty() && utf8_space_at(text, len)) text.remove_prefix(len);
  while (!text.empty()) {
    size_t start = text.size() - 1;
    while (start > 0 && is_continuation(static_cast<unsigned char>(text[start]))) --start;
    if (!utf8_space_at(text.substr(start), len) || start + len != text.size()) break;
    text.remove_suffix(len);
  }
  return text;
}

std::string ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace zarvo::log_text
