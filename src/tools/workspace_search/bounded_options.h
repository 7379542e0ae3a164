// Small readers shared by the search tools: a bounded count option taken
// from a JSON object, and a text cut to a number of characters.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "json/json_write.h"

namespace zarvo {

// object[key] as a count: a non-negative JSON integer, or a string of
// decimal digits (optionally "+"-prefixed, surrounding white space allowed)
// that fits 64 bits; anything else gives `fallback`. The result is at most
// `maximum`; there is no lower bound.
uint64_t json_bounded_usize(const Json& object, std::string_view key, uint64_t fallback, uint64_t maximum);

// The first `n` characters (Unicode scalar values) of `text`, or the whole
// text when it is not longer; no mark is added.
std::string truncate_chars(std::string_view text, size_t n);

}  // namespace zarvo
