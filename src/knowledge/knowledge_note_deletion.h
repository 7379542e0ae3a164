// Removing a captured note (its folder, its index data, or a note that lives
// only in the store) and storing new summaries of saved YouTube videos.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "app_state/app_state.h"
#include "core/result.h"
#include "helpers/held_folder.h"
#include "json/json_write.h"
#include "knowledge/knowledge_event_context.h"

namespace zarvo {

// {"success": true} (folder removed), {"success": true, "legacyFallback":
// true} (store-only note removed) or {"success": false, "error": "笔记不存在"}.
// A stored folder path outside the knowledge folder is refused
// ("路径超出允许的目录") and nothing is removed; so is a link in place of the
// knowledge folder or of the note's folder.
Result<Json> delete_knowledge_note(const KnowledgeEventContext* events, AppState& state, const std::string& note_id);

// Removes the folder the store recorded at `path` when it is there, beneath
// the held folder `within` and strictly inside it ("路径超出允许的目录"
// otherwise): nothing inside is followed, and a link in its place or on the
// way is refused with the reason and left as it is.
Status remove_folder_if_exists(const HeldFolder& within, const std::filesystem::path& path);

struct VideoSummaryUpdate {
  std::string video_id;
  std::string summary;
};

// Each video's summary written into its folder's meta.json (beneath the held
// knowledge folder, a link there refused), or into its store record when it
// has no folder; then the knowledge folder is reloaded.
Status update_video_summaries(AppState& state, const std::vector<VideoSummaryUpdate>& updates);

// Video id → its folder (none for a video without one); a later duplicate id wins.
Result<std::map<std::string, std::optional<std::string>>> map_video_folders(const AppState& state);

}  // namespace zarvo
