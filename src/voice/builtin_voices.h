// The built-in system voices as voice records: read from the compiled-in
// catalog document on each call, unusable entries left out.
#pragma once

#include <optional>
#include <string_view>
#include <vector>

#include "json/json_write.h"

namespace zarvo {

std::vector<Json> builtin_voice_catalog();
// The same over any catalog document (empty for one that is not usable).
std::vector<Json> builtin_voice_catalog_of(std::string_view document);
// None for an entry that is not a non-empty object with a non-blank "voice_id".
std::optional<Json> builtin_voice_record(const Json& entry);

}  // namespace zarvo
