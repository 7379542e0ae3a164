// Small operations over the store's memories and their history: the archived
// selection, archiving with its history entry, the copy the index is built
// from, the search over the store's own texts, the pretty JSON of a list and
// the lines the index fingerprints.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"
#include "records/memory_records.h"

namespace zarvo {

struct AppState;
struct AppStore;

// Copies of the memories whose status is exactly "archived", in input order.
std::vector<UserMemoryRecord> archived_memories(const std::vector<UserMemoryRecord>& memories);

// Archives the first memory with this id (again when already archived) and
// appends its "archive" entry; false, changing nothing, when no memory has
// the id. The caller holds the store lock.
bool archive_memory_record(AppStore& store, const std::string& id, const std::string& reason);

// Every memory in store order, copied under the store lock.
Result<std::vector<UserMemoryRecord>> snapshot_memory_records(const AppState& state);

// The memory's value form with "score" and "matchReasons": 0.88 for the
// content, 0.35 for the type, 0.45 once for the tags, by whole-query
// containment after lower-casing; an empty query gives 0.5 ("recent").
// `prepared_query` is already trimmed and lower-cased. None for no match.
std::optional<Json> score_memory_match(const std::string& prepared_query, const UserMemoryRecord& memory);

// The matching active memories, best first (equal scores in input order).
std::vector<Json> search_store_memories(const std::vector<UserMemoryRecord>& memories, const std::string& query);

// The memories as a pretty JSON array in their stored form ("[]" for none).
std::string memories_to_pretty_json(const std::vector<UserMemoryRecord>& memories);
// The same for history entries (keys in their declaration order).
std::string history_to_pretty_json(const std::vector<MemoryHistoryRecord>& history);

// "id:status:time:revision:content:scope:spaceId:projectId:sessionId:tags:entities"
// per memory, unescaped, in input order.
std::vector<std::string> memory_snapshot_lines(const std::vector<UserMemoryRecord>& memories);

}  // namespace zarvo
