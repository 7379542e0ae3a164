// JSON texts written in ASCII for the page.
#include "shell/ascii_json_text.h"

#include <algorithm>
#include <cstdint>

namespace zarvo {

namespace {

// The length of the UTF-8 sequence at `at` and its code point; 0 when the
// bytes there are not one.
size_t utf8_sequence(std::string_view text, size_t at, uint32_t& code) {
  const auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(at);
  size_t length = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead < 0xE0 ? 2 : 0;
  if (length == 0 || at + length > text.size()) return 0;
  code = length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
  for (size_t i = 1; i < length; ++i) {
    if ((byte(at + i) & 0xC0) != 0x80) return 0;
    code = (code << 6) | (byte(at + i) & 0x3F);
  }
  // Overlong forms, surrogates and code points past Unicode are not UTF-8.
  if ((length == 3 && code < 0x800) || (length == 4 && (code < 0x10000 || code > 0x10FFFF)) ||
      (code >= 0xD800 && code <= 0xDFFF))
    return 0;
  return length;
}

void append_escape(std::string& out, uint32_t unit) {
  static constexpr char kHex[] = "0123456789abcdef";
  out += "\\u";
  for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(unit >> shift) & 0xF];
}

// The escaped length of the bytes from `start` on.
size_t ascii_length(std::string_view text, size_t start) {
  size_t length = start;
  for (size_t i = start; i < text.size();) {
    uint32_t code = 0;
    const size_t sequence = static_cast<unsigned char>(text[i]) < 0x80 ? 0 : utf8_sequence(text, i, code);
    length += sequence == 0 ? 1 : code < 0x10000 ? 6 : 12;
    i += sequence == 0 ? 1 : sequence;
  }
  return length;
}

size_t first_past_ascii(std::string_view text) {
  auto first = std::find_if(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) >= 0x80; });
  return static_cast<size_t>(first - text.begin());
}

void append_escaped(std::string& out, std::string_view text, size_t start) {
  out.reserve(out.size() + ascii_length(text, start));
  out.append(text.substr(0, start));
  for (size_t i = start; i < text.size();) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    uint32_t code = 0;
    const size_t length = c < 0x80 ? 0 : utf8_sequence(text, i, code);
    if (length == 0) {
      out += text[i++];
      continue;
    }
    if (code < 0x10000) {
      append_escape(out, code);
    } else {
      code -= 0x10000;
      append_escape(out, 0xD800 + (code >> 10));
      append_escape(out, 0xDC00 + (code & 0x3FF));
    }
    i += length;
  }
}

}  // namespace

std::string ascii_json_text(std::string text) {
  const size_t start = first_past_ascii(text);
  if (start == text.size()) return text;
  std::string out;
  append_escaped(out, text, start);
  return out;
}

void append_ascii_json_text(std::string& out, std::string_view text) {
  append_escaped(out, text, first_past_ascii(text));
}

}  // namespace zarvo
