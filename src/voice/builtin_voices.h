// The built-in system voices as voice records, from the catalog document
// the program ships (voice/builtin_voice_document.h), unusable entries left
// out.
#pragma once

#include <filesystem>
#include <optional>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// The program's catalog, read from its document once per process (at the
// first call). A document that cannot be used gives an empty list, and its
// error is logged (once, as "builtin-catalog-unusable").
std::vector<Json> builtin_voice_catalog();
// The catalog of one document file: an error naming the file when it is
// missing or unreadable, is not JSON, or has no "voices" array.
Result<std::vector<Json>> read_builtin_voice_catalog(const std::filesystem::path& file);
// The same over any catalog document (empty for one that is not usable).
std::vector<Json> builtin_voice_catalog_of(std::string_view document);
// None for an entry that is not a non-empty object with a non-blank "voice_id".
std::optional<Json> builtin_voice_record(const Json& entry);

}  // namespace zarvo
