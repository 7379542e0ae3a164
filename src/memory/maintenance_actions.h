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

// The same under the store lock with the store epilogue; the copies of what
// the actions changed (copy_memory_change), or of both lists whole after a
// removal.
Result<MemoryListCopies> apply_maintenance_actions(AppState& state, const std::vector<Json>& actions,
                                                   const std::string& trigger_reason, MaintenanceCounts& counts);

}  // namespace zarvo
