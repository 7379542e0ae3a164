// Bodies of the window's general commands.
#include "commands/ipc.h"

#include "commands/dispatch.h"

namespace zarvo {

Result<Json> ipc_invoke(AppState& state, const std::string& channel, const Json& payload) {
  return dispatch_ipc_channel(state, channel, payload);
}

Result<Json> ipc_send(AppState& state, const std::string& channel, const Json& payload) {
  return Json(nullptr);
}

}  // namespace zarvo
