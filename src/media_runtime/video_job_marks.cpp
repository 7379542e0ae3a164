// Marking a video job submitted or ready for download.
#include "media_runtime/video_job_marks.h"

#include "helpers/time_ids.h"
#include "media_runtime/media_job_db.h"
#include "media_runtime/media_job_transitions.h"
#include "media_runtime/media_job_writes.h"
#include "helpers/sqlite_statement.h"

namespace zarvo {

Status mark_video_submitted(AppState& state, std::string_view job_id, std::string_view task_id,
                            const std::optional<std::string>& status_url, const Json& response) {
  {
    ZARVO_TRY_ASSIGN(auto db, open_media_jobs_db(state));
    ZARVO_TRY_ASSIGN(auto loaded, load_media_job_row(*db, job_id));
    if (!loaded) return {};
    Json result{{"providerTaskId", task_id},
                {"providerStatusUrl", status_url ? Json(*status_url) : Json()},
                {"lastResponse", response}};
    ZARVO_TRY_STATUS(sqlite_in_transaction(*db, [&]() -> Status {
      ZARVO_TRY_STATUS(step_media_job(*db, *loaded,
                                      {.status = std::string(kMediaJobPolling),
                                       .provider_task_id = std::string(task_id),
                                       .provider_status_url = status_url,
                                       .next_poll_at = now_millis() + 2500,
                                       .response = response,
                                       .last_error = std::nullopt,
                                       .release_lease = true}));
      ZARVO_TRY_STATUS(set_media_job_result(*db, job_id, result, false));
      return insert_media_job_event(*db, job_id, loaded->attempt.attempt_id, "submitted",
                                    "Video generation submitted to provider", response);
    }));
  }
  emit_media_job_updated(state, job_id);
  return {};
}

Status mark_video_ready_for_download(AppState& state, std::string_view job_id, const Json& response,
                                     const std::optional<std::string>& inline_base64,
                                     const std::optional<std::string>& download_url) {
  {
    ZARVO_TRY_ASSIGN(auto db, open_media_jobs_db(state));
    ZARVO_TRY_ASSIGN(auto loaded, load_media_job_row(*db, job_id));
    if (!loaded) return {};
    Json ready{{"ready", true},
               {"inlineBase64", inline_base64 ? Json(*inline_base64) : Json()},
               {"downloadUrl", download_url ? Json(*download_url) : Json()},
               {"response", response}};
    ZARVO_TRY_STATUS(sqlite_in_transaction(*db, [&]() -> Status {
      ZARVO_TRY_STATUS(step_media_job(*db, *loaded,
                                      {.status = std::string(kMediaJobDownloading),
                                       .provider_task_id = loaded->attempt.provider_task_id,
                                       .provider_status_url = loaded->attempt.provider_status_url,
                                       .next_poll_at = std::nullopt,
                                       .response = ready,
                                       .last_error = std::nullopt,
                                       .release_lease = true}));
      ZARVO_TRY_STATUS(set_media_job_result(*db, job_id, ready, false));
      return insert_media_job_event(*db, job_id, loaded->attempt.attempt_id, "ready_for_download",
                                    "Video generation artifact is ready for download", ready);
    }));
  }
  emit_media_job_updated(state, job_id);
  return {};
}

}  // namespace zarvo
