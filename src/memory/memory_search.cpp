// Active memories, the ranking by plain text, and the memory index (not part
// of this build yet).
#include "memory/memory_search.h"

#include <algorithm>

#include "helpers/text_basics.h"
#include "helpers/text_cleanup.h"

namespace zarvo {

namespace {

constexpr size_t kHitContentChars = 180;

int64_t memory_time(const UserMemoryRecord& memory) { return memory.updated_at.value_or(memory.created_at); }

bool contains(const std::string& haystack, const std::string& needle) {
  return haystack.find(needle) != std::string::npos;
}

}  // namespace

std::vector<UserMemoryRecord> active_memories(const std::vector<UserMemoryRecord>& memories) {
  std::vector<UserMemoryRecord> out;
  for (const auto& m : memories)
    if (!m.status || *m.status == "active") out.push_back(m);
  return out;
}

std::vector<MemorySearchHit> rank_memories_by_text(const std::vector<UserMemoryRecord>& memories,
                                                   const std::string& lowered_query) {
  std::vector<MemorySearchHit> hits;
  for (const auto& memory : memories) {
    double score = 0;
    std::vector<std::string> matched;
    if (lowered_query.empty()) {
      score = 0.35;
      matched.push_back("recent");
    } else {
      if (contains(text_ascii_lower(memory.content), lowered_query)) {
        score += 0.9;
        matched.push_back("content");
      }
      if (contains(text_ascii_lower(memory.type), lowered_query)) {
        score += 0.4;
        matched.push_back("type");
      }
      for (const auto& tag : memory.tags) {
        if (!contains(text_ascii_lower(tag), lowered_query)) continue;
        score += 0.5;
        matched.push_back("tags");
        break;
      }
      if (score <= 0) continue;
    }
    hits.push_back(MemorySearchHit{memory.id, memory.type, truncate_with_ellipsis(memory.content, kHitContentChars),
                                   memory.tags, score, memory_time(memory), std::move(matched)});
  }
  return hits;
}

Result<std::vector<MemorySearchHit>> search_memory_index(AppState&, const MemorySearchRequest&) {
  return Error{"memory index not available"};
}

bool memory_matches_search_filter(const UserMemoryRecord& memory, const MemorySearchRequest& request) {
  auto listed = [](const std::vector<std::string>& list, const std::string& value) {
    return list.empty() || std::find(list.begin(), list.end(), value) != list.end();
  };
  if (!request.include_archived && memory.status.value_or("active") != "active") return false;
  if (!listed(request.scopes, memory.scope.value_or("user"))) return false;
  if (!listed(request.types, memory.type)) return false;
  if (request.project_id && memory.project_id != request.project_id) return false;
  if (request.session_id && memory.session_id != request.session_id) return false;
  return true;
}

}  // namespace zarvo
