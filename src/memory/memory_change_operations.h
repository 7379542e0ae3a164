// The operations that change memories: add, update, archive and delete
// (which archives), behind the "memory:" channels and used by the other
// subsystems that add memories. Each changes the store in one step, then
// rewrites the memory files, may run a maintenance pass, rebuilds the index
// and answers once the store holding the change is on the disk; a change
// answered failed is taken back out of the store and the files.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// "memory:add": the new memory; a pass runs first when five or more
// memories wait for one.
Result<Json> memory_add(AppState& state, const Json& payload);
// "memory:update" {id | memoryId | targetMemoryId, …}: the updated memory.
Result<Json> memory_update(AppState& state, const Json& payload);
// "memory:archive" {id | memoryId, reason}: {"success": true}.
Result<Json> memory_archive(AppState& state, const Json& payload);
// "memory:delete" "<id>" | {id}: archives with "manual-delete".
Result<Json> memory_delete(AppState& state, const Json& payload);

}  // namespace zarvo
