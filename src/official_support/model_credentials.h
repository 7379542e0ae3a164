// How the model routes treat the built-in official source: recognising it,
// the API key it is called with (which comes from the official sign-in, never
// from the source record) and a source record handed out without its key.
#pragma once

#include <optional>
#include <string>

#include "json/json_write.h"

namespace zarvo {

// id "zarvo_official_auto", or preset id ("presetId", else "preset_id")
// "zarvo-official", both ignoring ASCII case. A non-object is never official.
bool is_official_source(const Json& source);
// The current session's API key, else the "apiKey"/"api_key" of the stored
// session text; trimmed.
std::optional<std::string> resolve_official_api_key(const Json& settings);
// Whether the stored session text holds an access or refresh token; only the
// current session counts, not the per-realm entries.
bool read_official_access_token(const Json& settings);
// A copy without "apiKey", "api_key" and "key"; a source with a non-blank id
// and no "credentialRef" gains "settings:<id>" in its place.
Json read_source_api_key(const Json& source);

}  // namespace zarvo
