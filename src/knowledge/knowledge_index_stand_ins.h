// What the knowledge ingest asks of the knowledge index (its catalog, its
// job queue and its per-item data). The index is not built yet: the catalog
// answers that it is not available, the job and pending marks do nothing,
// and the purges find nothing to remove. The index replaces these under the
// same names.
#pragma once

#include <optional>
#include <string>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

inline constexpr const char* kKnowledgeCatalogNotAvailable = "knowledge catalog is not available yet";

// Rebuilds the catalog from the store's knowledge lists.
Status refresh_knowledge_catalog(AppState& state);
// One page of the catalog: {items, nextCursor, total, kindCounts}.
Result<Json> query_knowledge_catalog_page(const AppState& state, const std::optional<std::string>& kind,
                                          const std::optional<std::string>& query,
                                          const std::optional<std::string>& cursor, size_t limit,
                                          const std::optional<std::string>& sort);
// Starts the index job for `reason` in the background.
void schedule_knowledge_index_job(AppState& state, const std::string& reason);
// Marks the index's work pending for `reason`.
void mark_knowledge_index_pending(AppState& state, const std::string& reason);
// Checks whether visual items still need their visual units.
void check_visual_backfill(AppState& state);
// Removes every index datum of one catalog item.
Status purge_item_index(AppState& state, const std::string& item_id, const std::string& reason);
// Removes every index datum of one document source.
Status purge_source_index_data(AppState& state, const std::string& source_id);

}  // namespace zarvo
