// The probe's JSON: values whose objects keep their keys in byte order
// (`Json`), records written in their declared field order (`OrderedJson`),
// the pretty and compact text forms as raw UTF-8, reading with a nesting
// budget, and files written whole through a temporary file and a rename.
#pragma once

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "bin/zarvo_runtime_probe/probe_result.h"

namespace probe {

namespace fs = std::filesystem;

using Json = nlohmann::json;
using OrderedJson = nlohmann::ordered_json;

// Two spaces a level; "{}" and "[]" for empty containers; no final line break.
Result<std::string> pretty_json(const Json& value);
Result<std::string> pretty_json(const OrderedJson& value);
Result<std::string> compact_json(const Json& value);
Result<std::string> compact_json(const OrderedJson& value);
// The compact text, or the value's own display text when it cannot be written
// (invalid UTF-8 is replaced then).
std::string compact_json_or_display(const Json& value);

// The deepest nesting a JSON text read from a file may have.
constexpr size_t kJsonNestingBudget = 128;
// Parses the text; the error names the problem with its line and column.
Result<Json> parse_json_text(std::string_view text);

// Writes the bytes to `path` through a temporary file beside it and a rename,
// so a reader never sees half a file. The error is the system's own text.
Status write_file_whole(const fs::path& path, std::string_view bytes);

// Writes the value in the pretty form, creating missing folders first.
Status write_json_file(const fs::path& path, const Json& value);

// The wall clock in milliseconds since 1970, 0 before it.
unsigned long long now_ms();

}  // namespace probe
