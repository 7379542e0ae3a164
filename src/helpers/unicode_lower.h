// Unicode lower-casing of UTF-8 text for case-blind searching.
#pragma once

#include <string>
#include <string_view>

namespace zarvo {

// `text` lower-cased by the Unicode case tables ("İ" becomes "i" with a
// combining dot; a capital sigma ending a word becomes the final sigma).
// Invalid bytes are kept as they are.
std::string unicode_lower(std::string_view text);

}  // namespace zarvo
