// An index failure never reaches the caller: the store search answers then;
// only a broken store lock fails these channels.
#include "commands/memory/memory_search_channels.h"

#include "app_state/store_access.h"
#include "memory/memory_index_search.h"
#include "memory/memory_payload.h"

namespace zarvo {

namespace {

Result<std::vector<Json>> search_or_store(AppState& state, const MemoryQuery& query) {
  auto searched = search_memories(state, query);
  if (searched.ok()) return searched;
  return with_store(state, [&](const AppStore& store) {
    return filtered_store_search(store_list<UserMemoryRecord>(store), query);
  });
}

}  // namespace

Result<Json> memory_search(AppState& state, const Json& payload) {
  ZARVO_TRY_ASSIGN(std::vector<Json> items, search_or_store(state, read_memory_query(payload, 50)));
  return Json(std::move(items));
}

Result<Json> memory_recall(AppState& state, const Json& payload) {
  const MemoryQuery query = read_memory_query(payload, 8);
  ZARVO_TRY_ASSIGN(std::vector<Json> items, search_or_store(state, query));
  const size_t count = items.size();
  return Json{{"query", query.query},
              {"matchedCount", count},
              {"items", std::move(items)},
              {"retrievalEngine", kMemoryRetrievalEngine}};
}

}  // namespace zarvo
