// Keeping the official sign-in out of saved settings: the store writers
// scrub their copy of the settings before writing "zarvo-state.json".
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

}  // namespace zarvo
