// The window's two general commands: `ipc_invoke` (request and answer through
// the channel dispatcher, on the blocking pool) and `ipc_send` (the chat turn
// channels, which answer at once and report through events).
#pragma once

#include <string>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

Result<Json> ipc_invoke(AppState& state, const std::string& channel, const Json& payload);
Result<Json> ipc_send(AppState& state, const std::string& channel, const Json& payload);

}  // namespace zarvo
