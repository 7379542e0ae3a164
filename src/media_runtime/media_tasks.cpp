// Choosing a claimed job's task body by its task kind.
#include "media_runtime/media_tasks.h"

#include "media_runtime/audio_sequence_task.h"
#include "media_runtime/image_submit_task.h"
#include "media_runtime/media_job_writes.h"
#include "media_runtime/media_lease_recovery.h"
#include "media_runtime/speech_tasks.h"
#include "media_runtime/video_sequence_task.h"
#include "media_runtime/video_tasks.h"

namespace zarvo {

namespace {

using TaskBody = void (*)(AppState&, const std::shared_ptr<MediaRuntimeSlots>&, MediaJobRecord);

struct TaskEntry {
  std::string_view task_kind;
  TaskBody body;
};

constexpr TaskEntry kTaskBodies[] = {
    {"image-submit", &run_image_submit_task},
    {"audio-submit", &run_audio_submit_task},
    {"voice-clone-submit", &run_voice_clone_submit_task},
    {"audio-sequence-submit", &run_audio_sequence_submit_task},
    {"video-submit", &run_video_submit_task},
    {"video-sequence-submit", &run_video_sequence_submit_task},
    {"video-poll", &run_video_poll_task},
    {"video-download", &run_video_download_task},
};

}  // namespace

void run_media_task_body(AppState& state, const std::shared_ptr<MediaRuntimeSlots>& slots, std::string_view task_kind,
                         MediaJobRecord job) {
  for (const auto& entry : kTaskBodies)
    if (entry.task_kind == task_kind) return entry.body(state, slots, std::move(job));
  // A task kind this build does not run yet: the job ends visibly through
  // its retry decision instead of waiting for ever.
  std::string error = std::string(task_kind) + " task not available";
  (void)retry_or_fail_media_task(state, job.job.job_id, task_kind, error, std::nullopt);
  emit_media_job_log(job.job.job_id, error, std::nullopt);
  release_media_runtime_slot(*slots, job, task_kind);
}

}  // namespace zarvo
