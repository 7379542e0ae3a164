// The knowledge index state, until the index runtime exists.
#include "knowledge/knowledge_index_status.h"

namespace zarvo {

Result<KnowledgeIndexStatus> knowledge_index_status(const AppState&) { return KnowledgeIndexStatus{}; }

}  // namespace zarvo
