// The memory listing channels: active memories, archived memories and the
// change history, each newest first.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// "memory:list": active memories by updatedAt (else createdAt), newest first.
Result<Json> memory_list(AppState& state, const Json& payload);
// "memory:archived": archived memories by archivedAt (absent counts 0).
Result<Json> memory_archived(AppState& state, const Json& payload);
// "memory:history": every history entry by timestamp.
Result<Json> memory_history(AppState& state, const Json& payload);

}  // namespace zarvo
