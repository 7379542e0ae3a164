// An advisor's YouTube channel settings and stored videos. Nothing here
// downloads: every fetch answers the fixed failure kYtdlpRemoved.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app_state/app_state.h"
#include "core/result.h"
#include "records/advisor_record.h"
#include "records/advisor_video_record.h"

namespace zarvo {

inline constexpr const char* kYtdlpRemoved = "内置 yt-dlp 服务已移除。";
inline constexpr const char* kSampleChannelUrl = "https://www.youtube.com/@zarvo";

// The settings object made from `existing` (an object, else empty) with the
// url and channel id set, the refresh defaults added where absent and
// lastRefreshed now.
Json merge_youtube_refresh_settings(const std::optional<Json>& existing, const std::string& url,
                                    const std::string& channel_id);
// The ids of a background run: with an id, every advisor of exactly that id;
// without, those whose youtubeChannel has backgroundEnabled true.
std::vector<std::string> youtube_run_advisor_ids(const std::vector<AdvisorRecord>& advisors,
                                                 const std::optional<std::string>& advisor_id);

Result<std::vector<std::string>> advisors_for_youtube_run(const AppState& state,
                                                          const std::optional<std::string>& advisor_id);
// {"success": true, "videos", "youtubeChannel"} of one advisor, newest first.
Result<Json> list_advisor_videos(const AppState& state, const std::string& advisor_id);
Result<std::optional<AdvisorVideoRecord>> find_advisor_video(const AppState& state, const std::string& advisor_id,
                                                             const std::string& video_id);
Status mark_advisor_video_failed(AppState& state, const std::string& advisor_id, const std::string& video_id,
                                 const std::string& error);
Result<Json> update_advisor_youtube_settings(AppState& state, const std::string& advisor_id, const Json& settings);
Result<Json> youtube_runner_status(const AppState& state);
Result<Json> retry_failed_advisor_videos(AppState& state, const std::string& advisor_id);
Result<Json> refresh_advisor_videos(const AppState& state, const std::string& advisor_id);

}  // namespace zarvo
