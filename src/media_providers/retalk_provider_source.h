// The provider side of a VideoRetalk reference (the job side, which names
// the files a job may read, is `media_runtime/retalk_job_source.h`): a
// reference video brought within the frame bounds the service takes (short
// side at least 640, long side at most 2048 pixels): measured with ffprobe
// and, when it does not suit, re-encoded by ffmpeg (both confined, reading
// the opened file as a self-contained media file) into
// "prepared/video-retalk" of the media folder, without sound. Web addresses
// pass back untouched.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <utility>

#include "core/result.h"
#include "json/json_write.h"
#include "media_providers/reference_media.h"

namespace zarvo {

struct AppState;

struct VideoSize {
  uint32_t width = 0;
  uint32_t height = 0;
};

// The size a reference of `size` is encoded to for the wanted short side, or
// none when it is used in place; the bounds refusal when no size fits.
Result<std::optional<VideoSize>> retalk_target_size(VideoSize size, uint32_t target_short_edge);

// ffprobe's width and height of the video's first stream, read confined
// from the opened file (`helpers/content_tools.h`).
Result<VideoSize> probe_video_size(const OpenedFile& video);

// `gate` admits the local files the caller may send out.
Result<Json> prepare_video_retalk_source(AppState& state, const Json& payload, const ReferenceFileGate& gate);

}  // namespace zarvo
