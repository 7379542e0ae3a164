// The knowledge index's stand-ins: no index exists, so there is no catalog
// to refresh or query and no item data to purge.
#include "knowledge/knowledge_index_stand_ins.h"

namespace zarvo {

Status refresh_knowledge_catalog(AppState&) { return Error{kKnowledgeCatalogNotAvailable}; }

Result<Json> query_knowledge_catalog_page(const AppState&, const std::optional<std::string>&,
                                          const std::optional<std::string>&, const std::optional<std::string>&,
                                          size_t, const std::optional<std::string>&) {
  return Error{kKnowledgeCatalogNotAvailable};
}

void schedule_knowledge_index_job(AppState&, const std::string&) {}
void mark_knowledge_index_pending(AppState&, const std::string&) {}
void check_visual_backfill(AppState&) {}

Status purge_item_index(AppState&, const std::string&, const std::string&) { return Status{}; }
Status purge_source_index_data(AppState&, const std::string&) { return Status{}; }

}  // namespace zarvo
