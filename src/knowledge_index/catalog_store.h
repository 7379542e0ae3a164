// The item catalog of a workspace: `knowledge_items` and `knowledge_files`
// written whole by the catalog refresh, counted by the status and trimmed by
// a purge.
#pragma once

#include <string>
#include <vector>

#include "app_state/app_state.h"
#include "core/result.h"
#include "knowledge_index/catalog_connection.h"
#include "knowledge_index/knowledge_catalog_records.h"

namespace zarvo {

// The active workspace's item count.
Result<int64_t> count_knowledge_items(AppState& state);
// The item's file rows and its catalog row (nothing else of its index).
Status delete_knowledge_item(AppState& state, const std::string& item_id);
// Replaces the workspace's items and every file row in one transaction, so a
// reader never sees an empty catalog and a failed write keeps the old one.
Status replace_knowledge_catalog(AppState& state, const std::vector<KnowledgeCatalogSummary>& items,
                                 const std::vector<KnowledgeCatalogFile>& files);

// A list of texts as compact JSON: only quotes, backslashes and control
// characters escaped; "[]" when a text is not UTF-8.
std::string catalog_text_list_json(const std::vector<std::string>& texts);

}  // namespace zarvo
