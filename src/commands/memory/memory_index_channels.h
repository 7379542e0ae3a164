// The memory index channels: its status, and a rebuild from the store.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// "memory:diagnostics": the index's status object.
Result<Json> memory_diagnostics(AppState& state, const Json& payload);
// "memory:rebuild-index": {"success": true} once rebuilt, else its error.
Result<Json> memory_rebuild_index(AppState& state, const Json& payload);

}  // namespace zarvo
