// Active memories, the keyword recall and the record filter of searches.
#include "memory/memory_search.h"

#include <algorithm>

#include "helpers/text_basics.h"
#include "helpers/text_cleanup.h"
#include "helpers/unicode_lower.h"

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

MemoryTextScore score_memory_text(const std::string& prepared_query, const UserMemoryRecord& memory,
                                  const MemoryTextWeights& weights) {
  MemoryTextScore out;
  if (prepared_query.empty()) {
    out.score = weights.empty_query;
    out.reasons.push_back("recent");
    return out;
  }
  if (contains(unicode_lower(memory.content), prepared_query)) {
    out.score += weights.content;
    out.reasons.push_back("content");
  }
  if (contains(unicode_lower(memory.type), prepared_query)) {
    out.score += weights.type;
    out.reasons.push_back("type");
  }
  if (std::any_of(memory.tags.begin(), memory.tags.end(),
                  [&](const std::string& tag) { return contains(unicode_lower(tag), prepared_query); })) {
    out.score += weights.tags;
    out.reasons.push_back("tags");
  }
  return out;
}

std::vector<MemorySearchHit> keyword_recall_memories(const std::vector<UserMemoryRecord>& memories,
                                                     const std::string& prepared_query) {
  static constexpr MemoryTextWeights kRecallWeights{0.9, 0.4, 0.5, 0.35};
  std::vector<MemorySearchHit> hits;
  for (const auto& memory : memories) {
    MemoryTextScore scored = score_memory_text(prepared_query, memory, kRecallWeights);
    if (scored.score <= 0) continue;
    hits.push_back(MemorySearchHit{memory.id, memory.type,
                                   truncate_with_ellipsis(trim_view(memory.content), kHitContentChars), memory.tags,
                                   scored.score, memory_time(memory), std::move(scored.reasons)});
  }
  return hits;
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
