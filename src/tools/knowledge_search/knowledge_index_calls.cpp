// The knowledge catalog's block table is not built yet: no source has
// indexed blocks, so every source is searched and listed from its folder.
#include "tools/knowledge_search/knowledge_index_calls.h"

namespace zarvo {

Result<int64_t> indexed_source_block_count(AppState&, const std::string&) { return int64_t{0}; }

}  // namespace zarvo

namespace zarvo {

// The query cues of the catalog are not built yet either.
Result<KnowledgeQueryCues> knowledge_query_cues(std::string_view) {
  return make_error("knowledge query profile is not available yet");
}

}  // namespace zarvo
