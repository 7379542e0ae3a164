// Bringing the sign-in kept in "auth-state.json" back into the live settings
// at start-up (the settings of an older version fill in when the file holds
// no session), so the account is signed in again after a restart.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"
#include "auth/auth_cache_file.h"

namespace zarvo {

// Sets "zarvo_auth_session_json" to the session's compact text, or to the
// empty text without one; settings that are no object stay as they are.
void put_session_setting(Json& settings, const std::optional<Json>& session);
// Writes the record's session, points, models and usage records into the
// settings; an absent session or points and empty lists leave their keys.
void mirror_auth_cache_into_settings(Json& settings, const AuthCacheRecord& record);

// Reads the file (an unreadable or missing one is the empty record; one that
// is not a record fails with the reader's message and changes nothing), fills
// a record without session from the live settings, and writes the session
// (normalised), points, models and usage records into the live settings.
// Answers the record as read.
Result<AuthCacheRecord> restore_auth_state_into_settings(AppState& state);

}  // namespace zarvo
