// The spaces with the active space, as the front end lists them.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"

namespace zarvo {

// {"spaces": [SpaceRecord...] in stored order, "activeSpaceId": text}, read
// under the store lock ("状态锁已损坏" when it is broken).
Result<Json> list_spaces(const AppState& state);

}  // namespace zarvo
