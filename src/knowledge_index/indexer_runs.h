// The indexer's runs over the workspace's knowledge sources and the visual
// unit store's reads, as the index jobs call them.
#pragma once

#include <optional>
#include <string>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

inline constexpr const char* kKnowledgeIndexerNotAvailable = "knowledge indexer is not available yet";

// Rebuilds the item catalog from the workspace's knowledge folders.
Status refresh_knowledge_catalog(AppState& state);
// Indexes every source again; `strict` reuses a stored canonical document
// only when its parser and the index versions are current.
Status rebuild_knowledge_index(AppState& state, bool strict);
// Derives blocks and anchors again from the stored canonical documents.
Status rebuild_document_blocks(AppState& state, const std::optional<std::string>& source_id);
// The main run for visual units that still need the visual model.
Status run_visual_backfill(AppState& state);
// Whether a visual backfill run is needed now.
Result<bool> has_pending_visual_work(AppState& state);
// The earliest retry time (Unix ms) of failed visual units, if any.
Result<std::optional<int64_t>> next_visual_retry_at(AppState& state);
// {totalUnits, indexedUnits, metadataOnlyUnits, failedUnits,
//  retryDeferredUnits, retryReadyUnits, lastAttemptedAt} of the visual units.
Result<Json> summarize_visual_index_units(AppState& state);
// In one transaction, the source's visual evidence, units and canonical documents.
Status delete_source_visual_data(AppState& state, const std::string& source_id);

}  // namespace zarvo
