// The knowledge library's read and rebuild operations that the window calls
// directly. The catalog page, the document sources, the index status and the
// rebuild come from the knowledge index; the note and video lists, the item
// detail and the dashboard are not built yet and answer "not available".
#pragma once

#include <filesystem>

#include "app_state/app_state.h"
#include "core/result.h"
#include "subjects/library_requests.h"

namespace zarvo {

Result<Json> list_knowledge_notes(const AppState& state);
Result<Json> list_youtube_videos(const AppState& state);
Result<Json> list_document_sources(AppState& state);
Result<Json> list_knowledge_page(AppState& state, const KnowledgeListPageRequest& request);
Result<Json> get_knowledge_item_detail(const AppState& state, const KnowledgeItemDetailRequest& request);
Result<Json> get_knowledge_index_status(AppState& state);
Result<Json> rebuild_knowledge_catalog(AppState& state, const KnowledgeRebuildCatalogRequest& request);
Result<Json> build_file_index_dashboard(const AppState& state);

}  // namespace zarvo
