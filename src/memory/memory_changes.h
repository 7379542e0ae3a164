// The store steps of the four memory changes (add, update, archive, delete):
// each is one hold of the store lock that changes the memories, appends the
// history entry and copies both lists with their generation and space, and
// ends with the store epilogue.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"
#include "memory/maintenance_status_store.h"
#include "memory/memory_files.h"
#include "records/memory_records.h"

namespace zarvo {

struct AppState;
struct AppStore;

// The fields of a new memory as "memory:add" reads them from its payload.
struct MemoryAddRequest {
  std::string content;
  std::string type = "general";
  std::vector<std::string> tags;
  std::vector<std::string> entities;
  std::string scope = "user";
  std::optional<std::string> space_id;
  std::optional<std::string> project_id;
  std::optional<std::string> session_id;
  // The payload's "source" when the key is there (null included).
  std::optional<Json> source;
  double confidence = 0.75;
};

// `type` else `memoryType`, `scope` else `category`, the source's raw value,
// confidence unclamped.
MemoryAddRequest read_memory_add_request(const Json& payload);

struct AddedMemory {
  UserMemoryRecord memory;
  MemoryListCopies copies;
  // The maintenance status after one more pending mutation, and the
  // store's side of it before: what taking the count back needs.
  Json status;
  MaintenanceStatusInStore status_in_store_before;
};

// Appends the memory ("memory-<millis>", revision 1, the store's active
// space unless one is given) and its "create" entry, and records one pending
// mutation on `status_before` (else the legacy setting, else the default).
Result<AddedMemory> add_memory_locked(AppState& state, const std::optional<Json>& status_before,
                                      const MemoryAddRequest& request);

// Applies the payload's fields to the memory: texts replace when given,
// tags and entities whenever their key is there, the ids unset by a blank
// value, the source copied whatever it is, the confidence clamped to 0..1.
void apply_memory_patch(UserMemoryRecord& memory, const Json& payload);

struct UpdatedMemory {
  UserMemoryRecord memory;
  MemoryListCopies copies;
  // The memory as it was, and the id of the "update" entry: what taking the
  // update back needs.
  UserMemoryRecord before;
  std::string history_id;
};

// Patches the first memory with this id (whatever its status), stamps
// updatedAt, raises the revision (unset counts 1) and appends the "update"
// entry; "memory not found: <id>" changes nothing.
Result<UpdatedMemory> update_memory_locked(AppState& state, const std::string& id, const Json& payload);

// Archives the memory with this reason and copies the lists: the change as
// an update's, so it is taken back alike. When no memory has the id nothing
// changes, and the answer's `history_id` is empty.
Result<UpdatedMemory> archive_memory_locked(AppState& state, const std::string& id, const std::string& reason);
// The same with the reason "manual-delete": no channel removes a memory.
Result<UpdatedMemory> delete_memory_locked(AppState& state, const std::string& id);
// Takes a memory whose adding was answered as failed back out: the record
// and its history go (no archived copy stays), with what `beside` puts back
// of the rest of the change in the same hold of the store lock; the whole
// lists as they stand then.
Result<MemoryListCopies> remove_added_memory_locked(AppState& state, const std::string& id,
                                                    const std::function<void(AppStore&)>& beside = {});
// Takes an update (or an archive) answered as failed back: the memory as it
// was (unless it changed again since) and no entry of it; the whole lists
// then.
Result<MemoryListCopies> take_back_memory_update_locked(AppState& state, const UpdatedMemory& updated);

// `pendingMutations` of the given status, else of the legacy setting's;
// 0 without one. Reads under the store lock.
Result<int64_t> pending_mutation_count(AppState& state, const std::optional<Json>& status);

}  // namespace zarvo
