// Keeping the official sign-in out of saved settings: the store writers
// scrub their copy of the settings before writing "zarvo-state.json", and
// the cached full API keys are written sealed and opened again on loading.
#pragma once

#include <optional>
#include <string>

#include "json/json_write.h"

namespace zarvo {

// The stored official login ("zarvo_auth_session_json" parsed) when it is a
// JSON object.
std::optional<Json> read_stored_session_object(const Json& settings);
// The session's access token ("accessToken", else "access_token"), trimmed.
std::optional<std::string> session_access_token(const Json& session);
// Removes the official credentials from `settings` (changed in place).
void scrub_official_credentials(Json& settings, const std::optional<Json>& session);

// Seals (for saving) or opens (after loading) the full key of every record in
// the cached API-key list ("zarvo_auth_api_keys_json"); a list that does not
// parse, and values already in the wanted form, stay as they are.
void seal_cached_api_keys(Json& settings);
void open_cached_api_keys(Json& settings);

}  // namespace zarvo
