// What the knowledge index's source watcher asks of the ingest: the folders
// to watch, and whether a change needs a full index run or only a catalog
// refresh with a visual check.
#pragma once

#include <filesystem>
#include <vector>

#include "app_state/app_state.h"

namespace zarvo {

// The workspace's "knowledge" folder, each document source's root and each
// advisor's knowledge folder (created), in that order, each only when it can
// be read and not already listed. Never fails.
std::vector<std::filesystem::path> knowledge_root_from_state(AppState& state);
// True without paths, for a visual file (pdf and images), for a path outside
// the note folders ("redbook", "zhihu", "wechat", "youtube" of "knowledge"),
// or when the workspace root cannot be found.
bool change_needs_full_index_run(AppState& state, const std::vector<std::filesystem::path>& paths);

}  // namespace zarvo
