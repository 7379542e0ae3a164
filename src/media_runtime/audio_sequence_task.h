// The audio-sequence-submit task: a speech sequence's segments synthesized
// one by one (each recorded as it is done), the pauses made silent, all
// joined by ffmpeg into one file stored as a media asset, the job completed.
#pragma once

#include <memory>

#include "app_state/app_state.h"
#include "core/result.h"
#include "media_runtime/media_job_records.h"
#include "media_runtime/media_runtime_slots.h"

namespace zarvo {

void run_audio_sequence_submit_task(AppState& state, const std::shared_ptr<MediaRuntimeSlots>& slots,
                                    MediaJobRecord job);
// The body: none when done or cancelled, else the error.
Status run_audio_sequence_task(AppState& state, const MediaJobRecord& job);

}  // namespace zarvo
