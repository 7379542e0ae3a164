// Whether the user is signed in to the official service. The sign-in runtime
// is not built yet, so nobody is signed in.
#pragma once

#include "app_state/app_state.h"

namespace zarvo {

inline constexpr const char* kOfficialNotSignedIn = "官方账号未登录";

bool official_signed_in(const AppState& state);

}  // namespace zarvo
