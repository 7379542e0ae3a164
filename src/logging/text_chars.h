// Character-level text helpers of the logging code: limits and trimming count
// Unicode scalar values, never bytes, so a cut never splits a character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace zarvo::log_text {

// Number of characters (UTF-8 lead bytes) in `text`.
size_t utf8_char_count(std::string_view text);
// The first `n` characters of `text`.
std::string_view utf8_prefix(std::string_view text, size_t n);
// `text` cut to `limit` characters with "..." appended when it was longer.
std::string cut_chars_with_ellipsis(std::string_view text, size_t limit);
// The code point starting at byte `pos` (U+FFFD for a malformed sequence);
// sets `len` to the bytes it takes (1 for a stray byte).
uint32_t utf8_code_point_at(std::string_view text, size_t pos, size_t& len);
// Whether the code point at the start of `text` is Unicode white space; sets
// `len` to its byte length (1 for a stray byte).
bool utf8_space_at(std::string_view text, size_t& len);
// `text` without Unicode white space at either end.
std::string_view trim_unicode(std::string_view text);
// ASCII capitals turned into small letters.
std::string ascii_lower(std::string_view text);

}  // namespace zarvo::log_text
