// The folders of saved YouTube videos ("knowledge/youtube/<name>"): each one
// video, described by its meta.json, with its subtitle text in the file that
// meta.json names and an optional "thumbnail.jpg".
#pragma once

#include <filesystem>
#include <optional>
#include <string>

#include "json/json_write.h"

namespace zarvo {

// The largest subtitle file that is read.
inline constexpr uint64_t kMaxSubtitleFileBytes = 16u * 1024 * 1024;

// "subtitleFile" (else, only when absent, "subtitle_file") trimmed; none
// when it is no string or blank.
std::optional<std::string> meta_subtitle_file(const Json& meta);

// The subtitle file a meta.json names, as a path inside the folder: only a
// plain file name counts (no separator, "." or ".."), since the name comes
// from a file anyone may have written.
std::optional<std::filesystem::path> subtitle_file_in_folder(const std::filesystem::path& folder,
                                                             std::string_view name);

}  // namespace zarvo
