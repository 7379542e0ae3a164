// Edits of a settings copy that end the official session (the session, its
// cached account data, the official key in the model settings and the full
// texts of cached keys) or record a pending WeChat QR sign-in. They change
// only the copy; the flow commits it with apply_official_settings_update.
#pragma once

#include <string_view>

#include "json/json_write.h"

namespace zarvo {

// Removes the session and its cached data, takes the official key out of
// the model settings (when there was a session) and drops "apiKey" and
// "isCurrent" from the cached key records, so the next account never takes
// over the last account's key.
void clear_official_session_settings(Json& settings);

// Resets the built-in official source and moves the default model settings
// off the official service and off `previous_key` (the ending session's key).
void update_official_source_credentials(Json& settings, std::string_view previous_key);

// Drops "apiKey" and "isCurrent" from every record of the cached API keys.
void forget_cached_api_key_secrets(Json& settings);

// Records the latest poll of a pending WeChat QR sign-in.
void store_wechat_login_state(Json& settings, std::string_view session_id, std::string_view status, const Json& raw);

}  // namespace zarvo
