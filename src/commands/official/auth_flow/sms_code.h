// Asking the official service to send a sign-in code by SMS.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// Sends the body to "/auth/send-sms-code" on a copy of the settings, with no
// lock held while the request is in flight; the service's answer whatever
// its status, or the transport's error text.
Result<Json> request_sms_code(AppState& state, Json body);

// "zarvo-auth:send-sms-code": {"success": true} once the service answered;
// {"success": false, "error": …} for a blank phone or a failed request.
Result<Json> zarvo_auth_send_sms_code(AppState& state, const Json& payload);

}  // namespace zarvo
