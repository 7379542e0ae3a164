// The video tasks: a queued video job sent to its provider (then polled, or
// ready at once), a submitted one polled every 2.5 s until ready, failed or
// cancelled, and a ready one downloaded into the media folder, stored as an
// artifact, a media asset and a done work item, and completed.
#pragma once

#include <memory>

#include "app_state/app_state.h"
#include "media_runtime/media_job_records.h"
#include "media_runtime/media_runtime_slots.h"

namespace zarvo {

void run_video_submit_task(AppState& state, const std::shared_ptr<MediaRuntimeSlots>& slots, MediaJobRecord job);
void run_video_poll_task(AppState& state, const std::shared_ptr<MediaRuntimeSlots>& slots, MediaJobRecord job);
void run_video_download_task(AppState& state, const std::shared_ptr<MediaRuntimeSlots>& slots, MediaJobRecord job);

}  // namespace zarvo
