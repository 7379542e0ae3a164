// Still images for videos shown in lists, made once per video file with ffmpeg.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zarvo {

struct AppState;

struct VideoThumbnailOptions {
  // ffmpeg's process group is killed past this.
  std::chrono::milliseconds time_limit{60000};
  // What ffmpeg reads: an opened file's own name (`opened_file_name`) when
  // the video was opened and judged; empty: the video's path.
  std::filesystem::path read_from;
};

// The thumbnail file name of a video: 16 hex digits of SipHash-1-3 (zero keys)
// over the path text, 0xFF, then the size and the modification time when
// readable, and ".jpg".
std::string video_thumbnail_file_name(const std::filesystem::path& video);

// The file URL of the video's thumbnail in the workspace media folder's
// "thumbnails", made with ffmpeg when not there yet; none on any failure
// (each failure is logged).
std::optional<std::string> ensure_video_thumbnail(AppState& state, std::string_view stored_path,
                                                  const VideoThumbnailOptions& options = {});

}  // namespace zarvo
