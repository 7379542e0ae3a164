// Knowledge library operations (the catalog is not built yet).
#include "knowledge/knowledge_library.h"

namespace zarvo {

namespace {
Error catalog_not_available() { return Error{"knowledge catalog is not available yet"}; }
}  // namespace

Result<Json> list_knowledge_notes(const AppState&) { return catalog_not_available(); }
Result<Json> list_youtube_videos(const AppState&) { return catalog_not_available(); }
Result<Json> list_document_sources(const AppState&) { return catalog_not_available(); }
Result<Json> list_knowledge_page(const AppState&, const KnowledgeListPageRequest&) { return catalog_not_available(); }
Result<Json> get_knowledge_item_detail(const AppState&, const KnowledgeItemDetailRequest&) {
  return catalog_not_available();
}
Result<Json> get_knowledge_index_status(const AppState&) { return catalog_not_available(); }
Result<Json> rebuild_knowledge_catalog(AppState&, const KnowledgeRebuildCatalogRequest&) {
  return catalog_not_available();
}
Result<std::filesystem::path> knowledge_index_root(const AppState&) { return catalog_not_available(); }
Result<Json> build_file_index_dashboard(const AppState&) { return catalog_not_available(); }

}  // namespace zarvo
