// The memory search and recall channels: the index search, or the store's
// own search when the index fails.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// "memory:search": the items (default limit 50).
Result<Json> memory_search(AppState& state, const Json& payload);
// "memory:recall": {query, matchedCount, items, retrievalEngine} (limit 8).
Result<Json> memory_recall(AppState& state, const Json& payload);

}  // namespace zarvo
