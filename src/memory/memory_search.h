// Choosing stored memories by a query: the hit form shared by the memory
// index and the plain text ranking, the active memories of the store, and
// the ranking by text.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "records/memory_records.h"

namespace zarvo {

struct AppState;

struct MemorySearchHit {
  std::string id;
  std::string type;
  std::string content;  // cut to 180 characters by the text ranking
  std::vector<std::string> tags;
  double score = 0;
  int64_t time = 0;  // updatedAt when set, else createdAt
  std::vector<std::string> matched_fields;
};

// The one request of every memory search and recall.
struct MemoryQuery {
  std::string query;
  size_t limit = 0;
  // The filter: archived memories only when asked; when listed, only these
  // scopes and types; when named, only this project's or session's.
  bool include_archived = false;
  std::vector<std::string> scopes;
  std::vector<std::string> types;
  std::optional<std::string> project_id;
  std::optional<std::string> session_id;
};
using MemorySearchRequest = MemoryQuery;

// Whether the memory passes the request's filter: "active" (an unset status
// counts as active) unless archived ones are asked for, a listed scope (unset
// reads "user"), a listed type, the named project and the named session.
bool memory_matches_search_filter(const UserMemoryRecord& memory, const MemorySearchRequest& request);

// Copies of the memories whose status is unset or exactly "active", in
// store order.
std::vector<UserMemoryRecord> active_memories(const std::vector<UserMemoryRecord>& memories);

// The weights of a plain text match: each field that contains the query adds
// its weight (the tags once); an empty query gives `empty_query` ("recent").
struct MemoryTextWeights {
  double content = 0;
  double type = 0;
  double tags = 0;
  double empty_query = 0;
};

struct MemoryTextScore {
  double score = 0;
  std::vector<std::string> reasons;  // "content", "type", "tags" or "recent"
};

// Whole-query containment in the memory's texts, lower-cased in full Unicode;
// `prepared_query` is already trimmed and lower-cased.
MemoryTextScore score_memory_text(const std::string& prepared_query, const UserMemoryRecord& memory,
                                  const MemoryTextWeights& weights);

// One hit per memory that contains the prepared (trimmed, lower-cased) query,
// in input order: 0.9 for content, 0.4 for type, 0.5 for a tag, memory texts
// lower-cased in full Unicode; an empty query scores every memory 0.35
// ("recent"). The hit's content is the trimmed content cut to 180 characters.
std::vector<MemorySearchHit> keyword_recall_memories(const std::vector<UserMemoryRecord>& memories,
                                                     const std::string& prepared_query);

}  // namespace zarvo
