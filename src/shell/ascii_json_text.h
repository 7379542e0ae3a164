// A JSON text with every character past ASCII written as its \u escape
// (a pair of them past U+FFFF), so the page's script engine holds it in one
// byte per character instead of two: the same value once parsed.
#pragma once

#include <string>
#include <string_view>

namespace zarvo {

// `text` is JSON written by this program (valid UTF-8, every character past
// ASCII inside a string). A text all ASCII comes back as it was; bytes that
// are not UTF-8 are kept as they are.
std::string ascii_json_text(std::string text);
// The same text appended to `out`, which grows once, to the written size.
void append_ascii_json_text(std::string& out, std::string_view text);

}  // namespace zarvo
