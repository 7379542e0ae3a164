// Pre-written JSON values: a value that already holds its compact text, so
// an answer made of parts kept between calls (one task view of thousands)
// copies each part's bytes instead of building and freeing its tree.
//
// A pre-written value is a binary value of the subtype kPrewrittenJsonSubtype
// whose bytes are the compact text of the value it stands for. It may stand
// anywhere in a tree: `write_json_compact` copies its bytes verbatim and
// `write_json_pretty` lays the same text out at its position, so every text
// written from the tree is byte for byte the text of the tree it stands for.
// Code in the process that looks inside an answer which may hold pre-written
// values reads `json_with_prewritten_expanded` of it: nlohmann's own dump(),
// comparisons and member lookups see only a binary.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "json/json_write.h"

namespace zarvo {

// The binary subtype that marks a pre-written value (a member order's hidden
// binary has none).
inline constexpr std::uint64_t kPrewrittenJsonSubtype = 0x7a70'7277;  // "zprw"

// The value's compact text, held as a pre-written value.
Json prewritten_json(const Json& value);
// A pre-written value of a text that `write_json_compact` wrote (compact,
// as that writer writes it); any other text breaks the pretty layout and the
// expansion.
Json prewritten_json_of_text(std::string_view compact_text);

// The same of a compact text written straight into a binary's bytes, taken
// without a copy.
Json prewritten_json_of_bytes(Json::binary_t::container_type compact_text);

// A pre-written array of elements given as their compact texts (as
// `prewritten_json_of_text` takes them), written into one block.
Json prewritten_json_array(std::span<const std::string_view> element_texts);

bool is_prewritten_json(const Json& value);
// The text a pre-written value holds; empty for any other value.
std::string_view prewritten_json_text(const Json& value);

// Whether a pre-written value stands anywhere in the value.
bool json_holds_prewritten(const Json& value);

// The value with every pre-written value in it replaced by the tree its text
// reads as: strings, numbers (unsigned when not negative, as nlohmann reads
// them) and objects whose members the text lists out of sorted order carry
// that order (`with_member_order`), so the expanded tree writes the same
// text. A value without pre-written values comes back unchanged. Walks
// without recursion.
Json json_with_prewritten_expanded(Json value);

// The tree of a compact text as `write_json_compact` writes it (member order
// kept as above), none for any other text. Reads without recursion.
std::optional<Json> read_compact_json_text(std::string_view compact_text);

// Appends a compact text laid out as `write_json_pretty` writes its value at
// `depth`.
void write_compact_text_pretty(std::string& out, std::string_view compact_text, int depth);

}  // namespace zarvo
