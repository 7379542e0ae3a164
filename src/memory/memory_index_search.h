// Searching memories for the channels and recalling them for a prompt: the
// index first (made current from a snapshot), the store's own search when
// the index finds nothing.
#pragma once

#include <optional>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"
#include "memory/memory_index.h"
#include "memory/memory_search.h"

namespace zarvo {

struct AppState;

// The query's filter over a memory's JSON object: a non-text status reads
// "active", scope "user", type "general"; a named project or session must be
// that text.
bool memory_matches_query(const Json& item, const MemoryQuery& query);

// The memory's value form with score, bm25Score, matchReasons ["bm25"],
// retrievalLanes and ranking; none when the snapshot lacks the memory.
std::optional<Json> memory_search_item(const std::vector<UserMemoryRecord>& memories, const MemoryIndexHit& hit);

// A bm25 hit as a recall item (reason "bm25", the trimmed content cut to 180
// characters); none when there is no memory or it fails the query's filter.
std::optional<MemorySearchHit> bm25_memory_search_hit(const UserMemoryRecord* memory, const MemoryQuery& query,
                                                      double score);

// The store search over these memories, filtered by the query and cut to its
// limit.
std::vector<Json> filtered_store_search(const std::vector<UserMemoryRecord>& memories, const MemoryQuery& query);

// The index items for the query, or the filtered store search when the index
// finds nothing; an error of the snapshot, the index or the statement.
Result<std::vector<Json>> search_memories(AppState& state, const MemoryQuery& query);

// The index hits for a prompt as recall items (reason "bm25", snippet of 180
// characters), in rank order.
Result<std::vector<MemorySearchHit>> recall_memories_for_prompt(AppState& state, const MemoryQuery& query);

}  // namespace zarvo
