// The knowledge library's read and rebuild operations that the window calls
// directly. The knowledge catalog is not built yet, so each answers "not
// available" and touches nothing.
#pragma once

#include <filesystem>

#include "app_state/app_state.h"
#include "core/result.h"
#include "subjects/library_requests.h"

namespace zarvo {

Result<Json> list_knowledge_notes(const AppState& state);
Result<Json> list_youtube_videos(const AppState& state);
Result<Json> list_document_sources(const AppState& state);
Result<Json> list_knowledge_page(const AppState& state, const KnowledgeListPageRequest& request);
Result<Json> get_knowledge_item_detail(const AppState& state, const KnowledgeItemDetailRequest& request);
Result<Json> get_knowledge_index_status(const AppState& state);
Result<Json> rebuild_knowledge_catalog(AppState& state, const KnowledgeRebuildCatalogRequest& request);
Result<std::filesystem::path> knowledge_index_root(const AppState& state);
Result<Json> build_file_index_dashboard(const AppState& state);

}  // namespace zarvo
