// The wander channels' answer while wander is not built.
#include "commands/chat_sessions_wander/wander_channels.h"

namespace zarvo {

Result<Json> wander_unavailable(AppState&, const Json&) { return Error{kWanderUnavailable}; }

}  // namespace zarvo
