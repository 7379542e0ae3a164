// What the knowledge tool asks of the knowledge catalog.
#pragma once

#include <cstdint>
#include <string>

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct AppState;

// The number of indexed blocks of a source.
Result<int64_t> indexed_source_block_count(AppState& state, const std::string& source_id);

}  // namespace zarvo

namespace zarvo {

// The query's cues as the catalog reads them: its profile object and the
// retrieval mode they recommend (true: hybrid).
struct KnowledgeQueryCues {
  Json profile;
  bool recommends_hybrid = false;
};
Result<KnowledgeQueryCues> knowledge_query_cues(std::string_view query);

}  // namespace zarvo
