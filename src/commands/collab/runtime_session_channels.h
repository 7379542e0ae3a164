// Small queries of a chat session's agent runtime: the live state of its
// generation, the acknowledgement of a resume, and the approvals waiting for
// the user.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// The payload is the session id itself, as a JSON string.
Result<Json> chat_get_runtime_state(AppState& state, const Json& payload);
Result<Json> runtime_resume(AppState& state, const Json& payload);
Result<Json> runtime_list_approvals(AppState& state, const Json& payload);

}  // namespace zarvo
