// The wander (brainstorm) channels. Wander is not part of this build yet: each
// answers that plainly instead of pretending to draw or think.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

inline constexpr const char* kWanderUnavailable = "wander not available";

Result<Json> wander_unavailable(AppState& state, const Json& payload);

}  // namespace zarvo
