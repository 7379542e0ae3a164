// Writing YouTube video folders ("knowledge/youtube/<name>") beneath the
// held videos' folder: making a video's folder and rewriting the four status
// keys of its meta.json.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "app_state/app_state.h"
#include "core/result.h"
#include "helpers/held_folder.h"

namespace zarvo {

inline constexpr const char* kYoutubeSubtitleFile = "subtitle.txt";

// <knowledge>/youtube held (made where missing), no link on the way.
Result<HeldFolder> held_youtube_folder(AppState& state);

// The video's folder `folder_name` made beneath `videos` where missing; the
// name must be one plain folder name ("路径超出允许的目录" otherwise), and a
// link in its place, or at its meta.json or subtitle file, is refused with
// the reason.
Status make_youtube_video_folder(const HeldFolder& videos, const std::string& folder_name);

// Sets "status", "hasSubtitle", "subtitleFile" and "subtitleError" (null when
// none) in the meta.json of the folder `folder` beneath `videos`, keeping
// every other key; an unreadable or non-object meta.json starts from an empty
// object. A missing folder is an error and is never made again (a deletion
// may have removed it); a link in place of the folder or its meta.json is
// refused with the reason.
Status write_youtube_meta_status(const HeldFolder& videos, const std::filesystem::path& folder,
                                 const std::string& status, bool has_subtitle,
                                 const std::optional<std::string>& subtitle_file,
                                 const std::optional<std::string>& error);

}  // namespace zarvo
