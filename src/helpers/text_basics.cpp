// UTF-8 walking for the text basics.
#include "helpers/text_basics.h"

#include <cstdint>
#include <cstring>

#include "core/utf8.h"

namespace zarvo {

namespace {

// Length of the well-formed sequence at `i`, or 0 when it is invalid.
size_t valid_sequence_length(std::string_view s, size_t i, uint32_t* cp_out = nullptr) {
  char32_t cp = 0;
  const size_t len = utf8_decode_at(s, i, cp);
  if (len != 0 && cp_out) *cp_out = cp;
  return len;
}

size_t step(std::string_view s, size_t i) {
  if (static_cast<unsigned char>(s[i]) < 0x80) return 1;
  size_t len = valid_sequence_length(s, i);
  return len == 0 ? 1 : len;
}

bool is_unicode_space(uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F || cp == 0x3000;
}

}  // namespace

size_t text_char_count(std::string_view text) {
  size_t n = 0;
  for (size_t i = 0; i < text.size();) {
    // Eight ASCII bytes, eight characters, at a time: long texts (a request
    // body) are mostly ASCII between their other characters.
    uint64_t word;
    if (i + sizeof word <= text.size()) {
      std::memcpy(&word, text.data() + i, sizeof word);
      if ((word & 0x8080808080808080ull) == 0) {
        n += sizeof word;
        i += sizeof word;
        continue;
      }
    }
    i += step(text, i);
    ++n;
  }
  return n;
}

std::string_view text_char_prefix(std::string_view text, size_t count) {
  size_t i = 0, n = 0;
  while (i < text.size() && n < count) {
    i += step(text, i);
    ++n;
  }
  return text.substr(0, i);
}

std::string_view text_byte_prefix(std::string_view text, size_t bytes) {
  size_t end = 0;
  while (end < text.size()) {
    size_t len = step(text, end);
    if (end + len > bytes) break;
    end += len;
  }
  return text.substr(0, end);
}

std::string text_cut_with_ellipsis(std::string_view text, size_t count) {
  std::string_view head = text_char_prefix(text, count);
  if (head.size() == text.size()) return std::string(text);
  return std::string(head) + "...";
}

size_t text_char_length_at(std::string_view text, size_t pos) { return step(text, pos); }

bool is_space_char_at(std::string_view text, size_t pos, size_t& len) {
  if (pos >= text.size()) {
    len = 0;
    return false;
  }
  uint32_t cp = 0;
  size_t valid = valid_sequence_length(text, pos, &cp);
  len = valid == 0 ? 1 : valid;
  return valid != 0 && is_unicode_space(cp);
}

std::string_view trim_view(std::string_view text) {
  size_t start = 0;
  while (start < text.size()) {
    uint32_t cp = 0;
    size_t len = valid_sequence_length(text, start, &cp);
    if (len == 0 || !is_unicode_space(cp)) break;
    start += len;
  }
  size_t end = text.size();
  while (end > start) {
    // Walk back to the start of the last character.
    size_t k = end - 1;
    while (k > start && (static_cast<unsigned char>(text[k]) & 0xC0) == 0x80) --k;
    uint32_t cp = 0;
    size_t len = valid_sequence_length(text, k, &cp);
    if (len == 0 || k + len != end || !is_unicode_space(cp)) break;
    end = k;
  }
  return text.substr(start, end - start);
}

std::string trim_text(std::string_view text) { return std::string(trim_view(text)); }

bool is_blank(std::string_view text) { return trim_view(text).empty(); }

std::optional<std::string> trimmed_non_blank(const std::optional<std::string>& text) {
  if (!text || is_blank(*text)) return std::nullopt;
  return trim_text(*text);
}

std::string text_ascii_lower(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string text_ascii_upper(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

std::string remove_white_space(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    size_t len = 0;
    if (is_space_char_at(text, i, len)) {
      i += len;
      continue;
    }
    len = text_char_length_at(text, i);
    out.append(text.substr(i, len));
    i += len;
  }
  return out;
}

bool is_valid_utf8(std::string_view text) {
  for (size_t i = 0; i < text.size();) {
    // Runs of ASCII are passed eight bytes at a time.
    uint64_t word = 0;
    if (i + 8 <= text.size() && (std::memcpy(&word, text.data() + i, 8), (word & 0x8080808080808080ull) == 0)) {
      i += 8;
      continue;
    }
    if (static_cast<unsigned char>(text[i]) < 0x80) {
      ++i;
      continue;
    }
    size_t len = valid_sequence_length(text, i);
    if (len == 0) return false;
    i += len;
  }
  return true;
}

std::string utf8_lossy(std::string_view bytes) {
  // Most texts are well-formed: one check, one copy.
  if (is_valid_utf8(bytes)) return std::string(bytes);
  std::string out;
  out.reserve(bytes.size());
  for (size_t i = 0; i < bytes.size();) {
    size_t len = valid_sequence_length(bytes, i);
    if (len == 0) {
      out += "\xEF\xBF\xBD";
      // Skip the rest of a broken multi-byte start, as a decoder does.
      ++i;
      while (i < bytes.size() && (static_cast<unsigned char>(bytes[i]) & 0xC0) == 0x80 &&
             valid_sequence_length(bytes, i) == 0)
        ++i;
    } else {
      out.append(bytes.substr(i, len));
      i += len;
    }
  }
  return out;
}

namespace {

bool is_ascii_space_byte(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

}  // namespace

std::vector<std::string_view> split_ascii_words(std::string_view text) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && is_ascii_space_byte(text[i])) ++i;
    size_t start = i;
    while (i < text.size() && !is_ascii_space_byte(text[i])) ++i;
    if (i > start) words.push_back(text.substr(start, i - start));
  }
  return words;
}

std::string join_texts(const std::vector<std::string>& parts, std::string_view separator) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

std::string replace_all(std::string_view text, std::string_view from, std::string_view to) {
  if (from.empty()) return std::string(text);
  std::string out;
  size_t pos = 0;
  while (true) {
    size_t hit = text.find(from, pos);
    if (hit == std::string_view::npos) break;
    out.append(text.substr(pos, hit - pos));
    out.append(to);
    pos = hit + from.size();
  }
  out.append(text.substr(pos));
  return out;
}

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

bool ends_with(std::string_view text, std::string_view suffix) {
  return text.size() >= suffix.size() && text.substr(text.size() - suffix.size()) == suffix;
}

namespace {

int hex_digit_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string percent_decode(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = hex_digit_value(text[i + 1]), lo = hex_digit_value(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

}  // namespace zarvo
