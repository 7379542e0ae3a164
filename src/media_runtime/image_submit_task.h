// The image-submit task: a claimed image job's images generated one by one,
// each recorded as it arrives (artifact, media asset, running progress), then
// the job completed; and the recording of one image.
#pragma once

#include <cstdint>
#include <memory>

#include "app_state/app_state.h"
#include "core/result.h"
#include "media_runtime/media_job_records.h"
#include "media_runtime/media_runtime_slots.h"
#include "records/media_asset_records.h"

namespace zarvo {

void run_image_submit_task(AppState& state, const std::shared_ptr<MediaRuntimeSlots>& slots, MediaJobRecord job);

// Records one finished image of a running image job (position counted from
// 1 of `planned`). Fails once the job was cancelled, so the generation stops.
Status persist_image_artifact(AppState& state, const MediaJobRecord& job, const MediaAssetRecord& asset,
                              uint64_t position, uint64_t planned);

}  // namespace zarvo
