// Memory search hits and recent conversations.
#include "session/memory_session_steps.h"

#include <algorithm>

#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/text_cleanup.h"

namespace zarvo {

std::optional<MemorySearchHit> bm25_memory_search_hit(const std::vector<UserMemoryRecord>& memories,
                                                      const MemorySearchRequest& request, const Bm25MemoryHit& hit) {
  auto memory = std::find_if(memories.begin(), memories.end(),
                             [&](const UserMemoryRecord& m) { return m.id == hit.memory_id; });
  if (memory == memories.end() || !memory_matches_search_filter(*memory, request)) return std::nullopt;
  MemorySearchHit out;
  out.id = memory->id;
  out.type = memory->type;
  out.content = truncate_with_ellipsis(trim_text(memory->content), 180);
  out.matched_fields = {"bm25"};
  out.tags = memory->tags;
  out.time = memory->updated_at.value_or(memory->created_at);
  out.score = hit.score;
  return out;
}

std::optional<RecentConversation> recent_conversation_candidate(const ChatSessionRecord& session) {
  std::string label = "unknown";
  if (session.metadata)
    if (auto type = json_non_empty_string(*session.metadata, "contextType")) label = *type;
  if (session.id.starts_with("context-session:")) return std::nullopt;
  const std::string lower = text_ascii_lower(label);
  if (lower == "chatroom-advisor" || lower == "diagnostics" || lower == "file") return std::nullopt;
  return RecentConversation{session, label};
}

}  // namespace zarvo
