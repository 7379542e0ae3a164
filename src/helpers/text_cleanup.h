// Cleaning texts taken from payloads, settings, records and model output:
// trimmed-or-none readings and cuts to a number of characters that end with
// the single character "…".
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "json/json_write.h"

namespace zarvo {

// The trimmed text; none when the input is none or trims to nothing.
std::optional<std::string> trimmed_nonempty(std::optional<std::string> text);
// A JSON string trimmed, unless blank; none for every other kind of value
// (numbers and booleans are not converted).
std::optional<std::string> json_trimmed_string(const Json& value);
// The same for the result of a key lookup that may have found nothing.
std::optional<std::string> opt_json_trimmed_string(const Json* value);

// At most `limit` characters: a longer text keeps its first limit-1
// characters and gains "…". With limit 0 a non-empty text becomes "…" alone.
std::string truncate_with_ellipsis(std::string_view text, size_t limit);
// NULs removed, "\r\n" made "\n", trimmed, then truncate_with_ellipsis.
std::string normalize_and_truncate(std::string_view text, size_t limit);

}  // namespace zarvo
