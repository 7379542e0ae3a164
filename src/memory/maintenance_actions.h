// The changes a maintenance pass's model asks for ("create", "update",
// "archive", "delete"), applied to the store's memories in one hold of the
// store lock, each with its history entry.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"
#include "memory/memory_files.h"

namespace zarvo {

struct AppState;
struct AppStore;

struct MaintenanceCounts {
  int64_t applied = 0;  // creates and updates
  int64_t archived = 0;
  int64_t deleted = 0;
  // The ids of the memories the applied actions made, changed or removed.
  std::vector<std::string> changed_ids;
};

// Applies each action in order to the store (held by the caller); an action
// that is not an object, has no known type, lacks the content of a create or
// names no memory is passed over without a trace.
void apply_maintenance_actions_to_store(AppStore& store, const std::vector<Json>& actions,
                                        const std::string& trigger_reason, MaintenanceCounts& counts);

// What a pass's actions did to the store's memories.
struct MaintenanceChange {
  // The copies of what the actions changed (copy_memory_change), or of both
  // lists whole after a removal.
  MemoryListCopies copies;
  // What taking the pass back needs: the memories the actions named, as
  // they were before and as they are after (a made one only after, a
  // removed one only before), and the ids of the entries they appended
  // (none when no action applied).
  std::vector<UserMemoryRecord> before;
  std::vector<UserMemoryRecord> after;
  std::vector<std::string> history_ids;
};

// The same under the store lock with the store epilogue.
Result<MaintenanceChange> apply_maintenance_actions(AppState& state, const std::vector<Json>& actions,
                                                    const std::string& trigger_reason, MaintenanceCounts& counts);

// Takes a pass answered as failed back: each memory it touched as it was
// (unless it changed again since; one it removed returns at the end), and
// none of its entries; the whole lists then.
Result<MemoryListCopies> take_back_maintenance_actions(AppState& state, const MaintenanceChange& change);

}  // namespace zarvo
