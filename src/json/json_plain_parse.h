// A quick reader for the JSON most messages are. It gives the tree the full
// parser gives (the same members, the last of repeated names kept, integers
// unsigned unless negative, numbers with a fraction or an exponent the
// nearest double, strings of well-formed UTF-8 with their escapes decoded),
// and gives none for anything it does not read to the end itself (an
// integer past 64 bits, a double out of range, a lone surrogate, a fault of
// any kind, more nesting than the budget): the full parser decides those,
// with its own answer and message. Reads without recursion.
#pragma once

#include <optional>
#include <string_view>

#include "json/json_write.h"

namespace zarvo {

std::optional<Json> parse_plain_json(std::string_view text);

// The character a one-letter escape ("\n" without its backslash) stands
// for; none for "u" and every letter JSON has no such escape for.
std::optional<char> json_short_escape(char letter);

}  // namespace zarvo
