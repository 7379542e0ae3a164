// Two per-element steps of memory search and maintenance: a full-text (BM25)
// hit of the memory index turned into a memory search hit, and whether a chat
// session counts as a recent conversation (with its context label).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "chat/chat_records.h"
#include "memory/memory_search.h"

namespace zarvo {

struct Bm25MemoryHit {
  std::string memory_id;
  double score = 0;
};

// None when no memory has the id or the memory fails the request's filter.
std::optional<MemorySearchHit> bm25_memory_search_hit(const std::vector<UserMemoryRecord>& memories,
                                                      const MemorySearchRequest& request, const Bm25MemoryHit& hit);

struct RecentConversation {
  ChatSessionRecord session;
  std::string label;
};

// The session with its label (the trimmed metadata "contextType", else
// "unknown"); none for a context session or a "chatroom-advisor",
// "diagnostics" or "file" one.
std::optional<RecentConversation> recent_conversation_candidate(const ChatSessionRecord& session);

}  // namespace zarvo
