// The knowledge index's start-up answers while the index is not built.
#include "knowledge/knowledge_catalog_setup.h"

namespace zarvo {

Status ensure_knowledge_catalog() { return Error{"knowledge catalog not available"}; }

Status ensure_knowledge_index_ready(AppState&, const std::string&) { return Error{"knowledge index not available"}; }

void watch_knowledge_sources(AppState&) {}

}  // namespace zarvo
