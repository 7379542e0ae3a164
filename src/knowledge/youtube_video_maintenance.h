// Saved YouTube videos after their import: the background processing (which
// downloads nothing: the built-in downloader is gone, so it marks the video
// failed at once), the subtitle retry, the deletion, and the store lookups
// they share.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"
#include "knowledge/knowledge_event_context.h"
#include "helpers/held_folder.h"
#include "records/knowledge_records.h"

namespace zarvo {

inline constexpr const char* kYoutubeDownloaderRemoved = "内置 yt-dlp 服务已移除。";

struct YoutubeProcessingJob {
  std::string entry_id;
  std::string title;
  std::string video_url;
  // The videos' folder held, and the video's folder beneath it.
  HeldFolder videos;
  std::filesystem::path folder;
};

// Runs `process_youtube_video` detached on the blocking pool.
void spawn_youtube_processing(const KnowledgeEventContext& events, AppState& state, YoutubeProcessingJob job);
// Marks the folder "failed" with the removed-downloader message and
// announces it; failures end in a debug log line.
void process_youtube_video(const KnowledgeEventContext& events, AppState& state, const YoutubeProcessingJob& job);

// "knowledge:youtube-video-updated" {noteId, status, hasSubtitle,
// subtitleError} after the knowledge reload.
Status announce_youtube_video_update(const KnowledgeEventContext* events, AppState& state, const std::string& entry_id,
                                     const std::string& status, bool has_subtitle,
                                     const std::optional<std::string>& error);

// {"success": true, "status": "processing"}, or {"success": false, "error"}
// for an unknown video or one without folder.
Result<Json> retry_youtube_subtitles(const KnowledgeEventContext* events, AppState& state, const std::string& entry_id);

// {"success": true} when the video's folder was removed, {"success": true,
// "legacyFallback": true} otherwise (the store record, if any, removed).
Result<Json> delete_youtube_video(const KnowledgeEventContext* events, AppState& state, const std::string& entry_id);

Result<std::optional<YoutubeVideoRecord>> find_youtube_video_by_id(const AppState& state, const std::string& entry_id);
Status remove_youtube_video_record(AppState& state, const std::string& entry_id);

}  // namespace zarvo
