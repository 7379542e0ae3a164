// Active memories, the text ranking, and the memory index (not built yet).
#include "memory/memory_search.h"

namespace zarvo {

std::vector<UserMemoryRecord> active_memories(const std::vector<UserMemoryRecord>& memories) {
  std::vector<UserMemoryRecord> out;
  for (const auto& m : memories)
    if (!m.status || *m.status == "active") out.push_back(m);
  return out;
}

std::vector<MemorySearchHit> rank_memories_by_text(const std::vector<UserMemoryRecord>&, const std::string&) {
  return {};
}

Result<std::vector<MemorySearchHit>> search_memory_index(AppState&, const MemorySearchRequest&) {
  return Error{"memory index not available"};
}

}  // namespace zarvo
