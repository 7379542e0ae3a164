// The indexer's runs over the workspace's knowledge sources, as the index
// jobs call them: the full and lenient rebuilds, the block and anchor rebuild
// from stored documents and the visual backfill; with the catalog refresh and
// the visual work check they rely on.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app_state/app_state.h"
#include "core/result.h"
#include "knowledge_index/canonical_store.h"
#include "knowledge_index/visual_work_selection.h"

namespace zarvo {

// Rebuilds the item catalog from the workspace's knowledge folders, then
// "knowledge:catalog-updated".
Status refresh_knowledge_catalog(AppState& state);
// Indexes every source again; `strict` reuses a stored canonical document
// only when its path, content and parser match.
Status rebuild_knowledge_index(AppState& state, bool strict);
// Derives blocks and anchors again from the stored canonical documents.
Status rebuild_document_blocks(AppState& state, const std::optional<std::string>& source_id);
// Removes visual documents whose file is gone, repairs missing blocks, then
// re-indexes the visual files when visual work is pending.
Status run_visual_backfill(AppState& state);

// The version of the document source registry ("knowledge/docs/sources.json"
// of the workspace, looked at beneath the held workspace root) as it stands:
// its identity, size and times, or "none"; no version when the workspace
// cannot be held.
std::optional<std::string> document_source_registry_version(AppState& state);

// The source name and root folder of a stored row: an advisor's name and
// knowledge folder ("advisor:<id>"), a registered source's name and root, or
// the source id and the file's folder.
Result<std::pair<std::string, std::filesystem::path>> resolve_document_source_root(AppState& state,
                                                                                   const CanonicalDocumentRow& row);

}  // namespace zarvo
