// Files picked for the knowledge base that may mix documents and videos: the
// documents become one copied-file document source, each video a knowledge
// video entry.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"
#include "knowledge/knowledge_event_context.h"

namespace zarvo {

struct SplitFiles {
  std::vector<std::filesystem::path> videos;  // kind "video" by extension
  std::vector<std::filesystem::path> others;
};
// Both lists keep the given order.
SplitFiles split_video_files(const std::vector<std::filesystem::path>& paths);

// {"success": true, "kind": "mixed-file-import", "documents" (the source
// ingest's answer, null without documents), "importedVideos", "videos"}.
// The documents go first; the first failure ends the import with its text,
// leaving what was ingested before it.
Result<Json> import_mixed_files(const KnowledgeEventContext* events, AppState& state,
                                const std::vector<std::filesystem::path>& paths, const std::string& label);

}  // namespace zarvo
