// Still images for videos shown in lists, made once per video file with ffmpeg.
#pragma once

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zarvo {

struct AppState;
struct OpenedFile;

struct VideoThumbnailOptions {
  // ffmpeg's process group is killed past this.
  std::chrono::milliseconds time_limit{60000};
  // The video, opened and judged by the caller; none: the stored path is
  // opened here, only where the file confinement admits it (the workspace,
  // the window's file scope) and judged again where the opened file lies.
  const OpenedFile* video = nullptr;
};

// The thumbnail file name of a video: 16 hex digits of SipHash-1-3 (zero keys)
// over the path text, 0xFF, then the size and the modification time of the
// file opened (`info`, when there is one), and ".jpg".
std::string video_thumbnail_file_name(const std::filesystem::path& video, const struct stat* info);

// The file URL of the video's thumbnail in the workspace media folder's
// "thumbnails", made with ffmpeg when not there yet (confined, reading the
// opened video as a self-contained media file: `helpers/content_tools.h`);
// none on any failure (each failure is logged).
std::optional<std::string> ensure_video_thumbnail(AppState& state, std::string_view stored_path,
                                                  const VideoThumbnailOptions& options = {});

}  // namespace zarvo
