// The audio-submit and voice-clone-submit tasks: a claimed speech job's audio
// synthesized and recorded, a claimed voice clone job's clone asked for, each
// job then completed, or handed to its retry decision with the error.
#pragma once

#include <memory>
#include <optional>
#include <string_view>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"
#include "media_runtime/media_job_records.h"
#include "media_runtime/media_runtime_slots.h"

namespace zarvo {

void run_audio_submit_task(AppState& state, const std::shared_ptr<MediaRuntimeSlots>& slots, MediaJobRecord job);
void run_voice_clone_submit_task(AppState& state, const std::shared_ptr<MediaRuntimeSlots>& slots, MediaJobRecord job);

// Completes a speech job with synthesis result `result`: its "audio" artifact
// (with `extra_metadata` beside `asset` and `voiceId`), the result, the
// status and the "completed" event with `message`. A job cancelled meanwhile
// ends cancelled instead; a job gone meanwhile is left alone.
Status complete_speech_job(AppState& state, std::string_view job_id, const Json& result, std::string_view message,
                           const Json& extra_metadata = Json::object());

// True (the job then ended cancelled) when a cancellation was asked for.
Result<bool> end_if_cancel_requested(AppState& state, std::string_view job_id);

// The job's request copied for its task: `model` from the job when absent,
// `runtimeBypass`, `source` and `jobId` set.
Json task_request_of(const MediaJobRow& job);

}  // namespace zarvo
