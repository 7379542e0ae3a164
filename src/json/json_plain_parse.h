// A quick reader for the plain JSON most messages are: objects, arrays,
// strings of well-formed UTF-8 with the one-letter escapes, integers, true,
// false and null. It gives the tree the full parser gives for such a text
// (the same members, the last of repeated names kept, integers unsigned
// unless negative), and gives none for anything it does not read to the end
// itself (a "\u" escape, a fraction or exponent, an integer past 64 bits, a
// fault of any kind, more nesting than the budget): the full parser decides
// those, with its own answer and message. Reads without recursion.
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
