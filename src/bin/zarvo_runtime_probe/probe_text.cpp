// UTF-8 and white space helpers.
#include "bin/zarvo_runtime_probe/probe_text.h"

#include <cstdint>
#include <cstring>

namespace probe {

namespace {

// The length of the valid UTF-8 sequence at `at`, 0 when it is not one.
size_t utf8_sequence(std::string_view s, size_t at) {
  unsigned char c = static_cast<unsigned char>(s[at]);
  size_t len;
  uint32_t cp;
  if (c < 0x80) return 1;
  if (c >= 0xC2 && c <= 0xDF) len = 2, cp = c & 0x1F;
  else if (c >= 0xE0 && c <= 0xEF) len = 3, cp = c & 0x0F;
  else if (c >= 0xF0 && c <= 0xF4) len = 4, cp = c & 0x07;
  else return 0;
  if (at + len > s.size()) return 0;
  for (size_t i = 1; i < len; ++i) {
    unsigned char k = static_cast<unsigned char>(s[at + i]);
    if ((k & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (k & 0x3F);
  }
  if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) || (cp >= 0xD800 && cp <= 0xDFFF))
    return 0;
  return len;
}

constexpr const char* kWideSpaces[] = {"\xC2\x85",     "\xC2\xA0",     "\xE1\x9A\x80", "\xE2\x80\x80", "\xE2\x80\x81",
                                       "\xE2\x80\x82", "\xE2\x80\x83", "\xE2\x80\x84", "\xE2\x80\x85", "\xE2\x80\x86",
                                       "\xE2\x80\x87", "\xE2\x80\x88", "\xE2\x80\x89", "\xE2\x80\x8A", "\xE2\x80\xA8",
                                       "\xE2\x80\xA9", "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};

bool ascii_space(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

size_t space_at_back(std::string_view s) {
  if (s.empty()) return 0;
  if (ascii_space(s.back())) return 1;
  for (const char* w : kWideSpaces)
    if (s.ends_with(w)) return std::strlen(w);
  return 0;
}

}  // namespace

bool is_valid_utf8(std::string_view bytes) {
  for (size_t at = 0; at < bytes.size();) {
    size_t len = utf8_sequence(bytes, at);
    if (len == 0) return false;
    at += len;
  }
  return true;
}

std::string decode_utf8_lossy(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  for (size_t at = 0; at < bytes.size();) {
    size_t len = utf8_sequence(bytes, at);
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      ++at;
    } else {
      out.append(bytes.substr(at, len));
      at += len;
    }
  }
  return out;
}

size_t unicode_space_at(std::string_view s) {
  if (s.empty()) return 0;
  if (ascii_space(s.front())) return 1;
  for (const char* w : kWideSpaces)
    if (s.starts_with(w)) return std::strlen(w);
  return 0;
}

std::string trim_unicode_space(std::string_view text) {
  while (size_t n = unicode_space_at(text)) text.remove_prefix(n);
  while (size_t n = space_at_back(text)) text.remove_suffix(n);
  return std::string(text);
}

std::string first_characters(std::string_view text, size_t count) {
  size_t at = 0;
  for (size_t taken = 0; at < text.size() && taken < count; ++taken) {
    size_t len = utf8_sequence(text, at);
    at += len == 0 ? 1 : len;
  }
  return std::string(text.substr(0, at));
}

}  // namespace probe
