// Text helpers of the probe: UTF-8 checks and lossy decoding, Unicode white
// space, and cutting a text after a number of characters.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace probe {

bool is_valid_utf8(std::string_view bytes);
// Each invalid sequence becomes U+FFFD.
std::string decode_utf8_lossy(std::string_view bytes);
// The bytes of the Unicode white space character the text starts with, 0 for none.
size_t unicode_space_at(std::string_view text);
std::string trim_unicode_space(std::string_view text);
// The first `count` characters (not bytes) of valid UTF-8 text.
std::string first_characters(std::string_view text, size_t count);

}  // namespace probe
