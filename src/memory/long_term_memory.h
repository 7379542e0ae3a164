// The long-term memories chosen for a turn: the index search first, else a
// ranking of the active memories by text, rendered as one line per memory.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "memory/memory_search.h"

namespace zarvo {

struct AppState;

struct LongTermMemoryContext {
  std::string query;
  std::vector<MemorySearchHit> hits;
  std::string text;
  uint64_t active_memory_count = 0;
  uint64_t hit_count = 0;
};

// Fails only on a broken store lock. A limit of 0 counts as 1.
Result<LongTermMemoryContext> long_term_memory_context(AppState& state, const std::string& query,
                                                       const std::optional<std::string>& session_id, size_t limit);

}  // namespace zarvo
