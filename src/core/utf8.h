// UTF-8 sequences: reading one code point and writing one, for every layer
// that walks or builds UTF-8 text by hand.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace zarvo {

// The byte length of the well-formed sequence starting at `pos`, with its
// code point in `cp`; 0 (and `cp` untouched) when none starts there: a stray
// continuation byte, a cut sequence, an overlong form, a surrogate or a value
// above U+10FFFF. `pos` must be inside `text`.
size_t utf8_decode_at(std::string_view text, size_t pos, char32_t& cp);

// Appends the UTF-8 form of `cp`, which must be a Unicode scalar value.
void utf8_append(std::string& out, char32_t cp);

}  // namespace zarvo
