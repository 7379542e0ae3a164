// The operations that change memories: add, update, archive and delete
// (which archives), behind the "memory:" channels and used by the other
// subsystems that add memories, and the end of an add another subsystem
// made in a change of its own. Each changes the store in one step, then
// rewrites the memory files, may run a maintenance pass, rebuilds the index
// and answers once the store holding the change is on the disk; a change
// answered failed is taken back out of the store and the files.
#pragma once

#include <functional>
#include <string>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"
#include "memory/memory_files.h"

namespace zarvo {

struct AppStore;

// "memory:add": the new memory; a pass runs first when five or more
// memories wait for one.
Result<Json> memory_add(AppState& state, const Json& payload);
// "memory:update" {id | memoryId | targetMemoryId, …}: the updated memory.
Result<Json> memory_update(AppState& state, const Json& payload);
// "memory:archive" {id | memoryId, reason}: {"success": true}.
Result<Json> memory_archive(AppState& state, const Json& payload);
// "memory:delete" "<id>" | {id}: archives with "manual-delete".
Result<Json> memory_delete(AppState& state, const Json& payload);

// A memory another subsystem appended to the store in a change of its own
// (`copies` that change's `copy_memory_change`): writes its files and its
// index row and answers once the store holding it is on the disk, as an add
// does. When either fails, the memory is taken back out of the store, with
// what `take_back_beside` puts back of the rest of the caller's change in
// the same hold of the store lock, and that take-back is written to the
// files; the failure is answered. The caller holds a MemoryChangeUnderWay
// (memory/memory_change_gate.h) from before its change.
Status memory_appended_or_taken_back(AppState& state, const std::string& id, const MemoryListCopies& copies,
                                     const std::function<void(AppStore&)>& take_back_beside);

}  // namespace zarvo
