// Whether the user is signed in to the official service, as the auth
// runtime says: a session or a refresh token is held.
#pragma once

#include "app_state/app_state.h"

namespace zarvo {

inline constexpr const char* kOfficialNotSignedIn = "官方账号未登录";

// False as well when the runtime's lock is poisoned.
bool official_signed_in(const AppState& state);

}  // namespace zarvo
