// Whether the visual backfill has work: units not current for the vision
// model's settings (failed ones waiting for their retry time aside), visual
// documents whose file is gone, manifests without blocks, and visual files of
// the knowledge sources not indexed yet.
#pragma once

#include <filesystem>
#include <string>
#include <unordered_set>

#include "app_state/app_state.h"
#include "core/result.h"
#include "knowledge_index/canonical_store.h"

namespace zarvo {

// The `absolute_path` texts of the stored canonical documents.
using IndexedPathSet = std::unordered_set<std::string>;

// A row carries a visual manifest when its stored JSON holds the key: a
// plain text search, the JSON is not read.
bool carries_visual_manifest(const CanonicalDocumentRow& row);

// True as soon as one of the four checks finds work.
Result<bool> has_pending_visual_work(AppState& state);

// Walks `path` (a file or a folder, a link followed only while its real path
// stays inside it, each folder once by device and inode) for an unindexed
// visual candidate; a path that cannot be reached holds none, a folder that
// cannot be read is an error.
Result<bool> has_unindexed_visual_candidate(const std::filesystem::path& path, const IndexedPathSet& indexed);
// A visual candidate of `size` bytes whose path text is not indexed and that
// the file indexing would take (not over its size limit).
bool is_unindexed_visual_candidate(const std::filesystem::path& path, uint64_t size, const IndexedPathSet& indexed);

}  // namespace zarvo
