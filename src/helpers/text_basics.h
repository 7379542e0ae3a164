// Character-level text basics shared by the utilities: counting and cutting
// UTF-8 text by Unicode scalar values, trimming white space, lower-casing
// ASCII letters and repairing invalid UTF-8.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zarvo {

// Number of Unicode scalar values (a stray byte counts as one).
size_t text_char_count(std::string_view text);
// The first `count` characters of `text` (the whole text when shorter).
std::string_view text_char_prefix(std::string_view text, size_t count);
// The longest prefix of at most `bytes` bytes that ends on a character
// boundary.
std::string_view text_byte_prefix(std::string_view text, size_t bytes);
// `text` cut to `count` characters, followed by "..." when it was longer.
std::string text_cut_with_ellipsis(std::string_view text, size_t count);
// Byte length of the character starting at byte `pos` (1 for a stray byte).
size_t text_char_length_at(std::string_view text, size_t pos);

// Removes Unicode white space at both ends.
std::string_view trim_view(std::string_view text);
std::string trim_text(std::string_view text);
// True when nothing but Unicode white space is in `text`.
bool is_blank(std::string_view text);
// The text trimmed; none when it is missing or blank.
std::optional<std::string> trimmed_non_blank(const std::optional<std::string>& text);
// True when the character starting at byte `pos` is Unicode white space; `len`
// gets its byte length (1 for a stray byte, 0 past the end).
bool is_space_char_at(std::string_view text, size_t pos, size_t& len);

// A-Z to a-z; every other byte unchanged.
std::string text_ascii_lower(std::string_view text);
// a-z to A-Z; every other byte unchanged.
std::string text_ascii_upper(std::string_view text);
// `text` with every Unicode white space character left out.
std::string remove_white_space(std::string_view text);

// True when `text` is well-formed UTF-8.
bool is_valid_utf8(std::string_view text);
// `bytes` with each invalid UTF-8 sequence replaced by U+FFFD.
std::string utf8_lossy(std::string_view bytes);

// The runs of `text` between ASCII white space (blank, tab, line ends, form
// feed, vertical tab); none for a blank text.
std::vector<std::string_view> split_ascii_words(std::string_view text);

// The parts with `separator` between each two of them ("" for none).
std::string join_texts(const std::vector<std::string>& parts, std::string_view separator);
// Every occurrence of `from` replaced by `to`.
std::string replace_all(std::string_view text, std::string_view from, std::string_view to);

bool starts_with(std::string_view text, std::string_view prefix);
bool ends_with(std::string_view text, std::string_view suffix);

// "%41" -> "A"; malformed escapes stay as written ("%2", "%zz").
std::string percent_decode(std::string_view text);

}  // namespace zarvo
