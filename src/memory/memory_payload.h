// How memory payloads are read: list fields from an array or comma text,
// number fields from a number or a float text, and the query of a search or
// a recall.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "json/json_write.h"
#include "memory/memory_search.h"

namespace zarvo {

// An array's string elements, or a string's comma-separated parts, each
// trimmed, blanks dropped, in order; empty for anything else.
std::vector<std::string> read_string_list(const Json& payload, std::string_view key);

// A JSON number as a float, or a string parsed whole as a float (untrimmed);
// none otherwise.
std::optional<double> read_number_field(const Json& payload, std::string_view key);

// The query of "memory:search" and "memory:recall": `limit` only from a JSON
// integer, clamped to 1..200, else `default_limit`; `includeArchived` only
// from true; scopes from "scopes" else "scope", types from "memoryTypes",
// "types", else "type".
MemoryQuery read_memory_query(const Json& payload, size_t default_limit);

}  // namespace zarvo
