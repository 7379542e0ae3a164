// The video-sequence-submit task: a long video generated segment by segment
// (each submitted, polled and stored as it is done, with visible progress),
// the segments joined by ffmpeg into "final.mp4", stored as one media asset.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"
#include "media_runtime/media_job_records.h"
#include "media_runtime/media_runtime_slots.h"

namespace zarvo {

void run_video_sequence_submit_task(AppState& state, const std::shared_ptr<MediaRuntimeSlots>& slots,
                                    MediaJobRecord job);

// The segment requests of a sequence request: its "videoSegments" (or
// "segments"), else its duration cut into pieces of at most 15 seconds.
Result<std::vector<Json>> parse_video_sequence_segments(const Json& request);

// Joins the segment files in order into "generated/video-sequences/<job
// id>/final.mp4" of the media folder: its relative and absolute path.
Result<std::pair<std::string, std::filesystem::path>> merge_video_sequence(
    AppState& state, const std::string& job_id, const std::vector<std::filesystem::path>& segments);

}  // namespace zarvo
