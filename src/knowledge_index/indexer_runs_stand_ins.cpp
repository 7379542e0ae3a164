// The indexer's runs are not built yet: each answers that the indexer is not
// available.
#include "knowledge_index/indexer_runs.h"

namespace zarvo {

Status rebuild_knowledge_index(AppState&, bool) { return Error{kKnowledgeIndexerNotAvailable}; }
Status rebuild_document_blocks(AppState&, const std::optional<std::string>&) {
  return Error{kKnowledgeIndexerNotAvailable};
}
Status run_visual_backfill(AppState&) { return Error{kKnowledgeIndexerNotAvailable}; }

}  // namespace zarvo
