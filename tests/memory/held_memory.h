// A memory as start-up finds it in the store: the record and its "create"
// history entry.
#pragma once

#include <string>
#include <utility>

#include "app_state/store_access.h"
#include "json/json_write.h"
#include "records/memory_records.h"

namespace zarvo::testing {

// Appends the memory and its "create" entry (this id, stamped at the
// memory's creation).
inline void append_held_memory(AppStore& store, const UserMemoryRecord& memory, std::string history_id) {
  store_list<UserMemoryRecord>(store).push_back(memory);
  MemoryHistoryRecord entry;
  entry.id = std::move(history_id);
  entry.memory_id = memory.id;
  entry.action = "create";
  entry.after = record_to_value(memory);
  entry.timestamp = memory.created_at;
  store_list<MemoryHistoryRecord>(store).push_back(std::move(entry));
}

}  // namespace zarvo::testing
