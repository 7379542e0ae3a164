// The knowledge library's read and rebuild operations that the window calls
// directly. The lists, the catalog page, the index status and the rebuild come
// from the knowledge index (the fixed lists in knowledge_list_items.cpp); the
// item detail reads the item's files (knowledge_item_detail.cpp). The file
// index dashboard is the knowledge index's own (file_index_dashboard.h).
#pragma once

#include <filesystem>

#include "app_state/app_state.h"
#include "core/result.h"
#include "subjects/library_requests.h"

namespace zarvo {

// The first 200 catalog items of one kind, newest update first, in the item
// form of the notes, videos or document sources view.
Result<Json> list_knowledge_notes(AppState& state);
Result<Json> list_youtube_videos(AppState& state);
Result<Json> list_document_sources(AppState& state);
Result<Json> list_knowledge_page(AppState& state, const KnowledgeListPageRequest& request);
// The item's record from the knowledge folder (the kind compared exactly; the
// five note kinds share one lookup); a document source also lists at most 40
// `visualBlocks` from the catalog.
Result<Json> get_knowledge_item_detail(AppState& state, const KnowledgeItemDetailRequest& request);
Result<Json> get_knowledge_index_status(AppState& state);
Result<Json> rebuild_knowledge_catalog(AppState& state, const KnowledgeRebuildCatalogRequest& request);

}  // namespace zarvo
