// Renewing the official login with its refresh token, and giving it up when
// it cannot be renewed. The renewal is serialised: a caller that waited for
// another renewal and finds the login generation moved on takes that renewal
// as its own instead of spending the refresh token a second time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct AppState;

// Changes with every renewal or removal of the official login.
Result<uint64_t> current_auth_generation();
// "accessToken" or "access_token" of the current session, trimmed.
std::optional<std::string> current_access_token(const Json& settings);

// Sends the refresh token to the official service ("/auth/refresh", then
// "/auth/refresh-token") and stores the renewed session in the settings (and
// in `settings`). Fails with the service's message or a local reason.
Status refresh_official_session(AppState& state, Json& settings, bool force, const std::string& reason,
                                std::optional<uint64_t> expected_generation);
// Removes the official session and its cached data from the stored settings.
void handle_official_login_expired(AppState& state);

}  // namespace zarvo
