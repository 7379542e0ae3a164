// Writing YouTube video folders ("knowledge/youtube/<name>"): making a
// video's folder and rewriting the four status keys of its meta.json.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "app_state/app_state.h"
#include "core/result.h"

namespace zarvo {

inline constexpr const char* kYoutubeSubtitleFile = "subtitle.txt";

// <knowledge>/youtube/<folder name>, created with its parents; the name
// must be one plain folder name.
Result<std::filesystem::path> youtube_video_folder(AppState& state, const std::string& folder_name);

// Sets "status", "hasSubtitle", "subtitleFile" and "subtitleError" (null when
// none) in the folder's meta.json, keeping every other key; an unreadable or
// non-object meta.json starts from an empty object. A missing folder is an
// error and is never made again (a deletion may have removed it).
Status write_youtube_meta_status(const std::filesystem::path& folder, const std::string& status, bool has_subtitle,
                                 const std::optional<std::string>& subtitle_file,
                                 const std::optional<std::string>& error);

}  // namespace zarvo
