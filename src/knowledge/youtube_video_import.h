// Importing a YouTube video entry into the knowledge base: one video folder
// with its meta.json and, when a transcript comes with the entry, its
// subtitle text; the video's later life (background processing, subtitle
// retry, deletion, the "youtube:save-note" entry point) is
// youtube_video_maintenance.h.
#pragma once

#include <optional>
#include <string>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"
#include "knowledge/knowledge_event_context.h"
#include "knowledge/knowledge_request_records.h"
#include "records/knowledge_records.h"

namespace zarvo {

inline constexpr const char* kYoutubePlaceholderSummary = "Zarvo captured this video for later migration work.";

// The answer {"success", "kind", "duplicate", "updated", "entryId",
// "requestedActions"}, or the duplicate answer when the video exists and the
// options forbid an update.
Result<Json> import_youtube_video(const KnowledgeEventContext* events, AppState& state,
                                  const KnowledgeEntryIngestRequest& request);

// "youtube-" and the file-safe video id.
std::string new_youtube_entry_id(std::string_view video_id);

// A copy of the first stored video whose videoId or videoUrl is the given
// text exactly (an absent key matches nothing).
Result<std::optional<YoutubeVideoRecord>> find_youtube_video_record(const AppState& state,
                                                                    const std::optional<std::string>& video_id,
                                                                    const std::optional<std::string>& video_url);

}  // namespace zarvo
