// The WeChat QR-code sign-in (its start and its status poll). It is not part
// of this build: both channels answer that plainly and nothing reaches the
// official service or the settings.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

inline constexpr const char* kWechatSignInNotAvailable = "WeChat sign-in not available";

// The body of "zarvo-auth:wechat-url" and "zarvo-auth:wechat-status".
Result<Json> wechat_sign_in_not_available(AppState& state, const Json& payload);

}  // namespace zarvo
