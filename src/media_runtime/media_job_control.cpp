// Retry, cancel and archive of media jobs, the tasks' final marks, waiting for
// a job, and generation through a job.
#include "media_runtime/media_job_control.h"

#include <chrono>
#include <thread>

#include "helpers/time_ids.h"
#include "media_runtime/media_job_creation.h"
#include "media_runtime/media_job_db.h"
#include "media_runtime/media_job_states.h"
#include "media_runtime/media_job_transitions.h"
#include "media_runtime/media_job_writes.h"
#include "media_runtime/media_runtime_loop.h"
#include "media_runtime/media_runtime_utils.h"
#include "helpers/sqlite_statement.h"
#include "media_runtime/video_provider_exchange.h"
#include "media_runtime/video_request_inputs.h"
#include "media_runtime/media_row_ids.h"

namespace zarvo {

namespace {

constexpr const char* kUserCancelled = "User requested cancellation";
constexpr const char* kUserArchived = "User archived media job";
constexpr auto kAwaitPollInterval = std::chrono::milliseconds(250);
constexpr int64_t kGenerateTimeoutMs = 7'200'000;

Result<MediaJobRecord> load_existing(SqliteConnection& db, std::string_view job_id) {
  ZARVO_TRY_ASSIGN(auto loaded, load_media_job_row(db, job_id));
  if (!loaded) return Error{kMediaJobNotFound};
  return std::move(*loaded);
}

bool lease_is_live(const MediaJobAttemptRow& attempt) {
  return attempt.lease_owner && attempt.lease_expires_at && *attempt.lease_expires_at > now_millis();
}

// A task's end of the job, read and written in one transaction: a job that
// ended meanwhile (completed, or cancelled by its user) keeps that end, and
// the mark succeeds with nothing written.
Status mark_final(AppState& state, std::string_view job_id, std::string_view status, std::string_view message,
                  const std::optional<Json>& payload) {
  bool marked = false;
  {
    ZARVO_TRY_ASSIGN(auto db, open_media_jobs_db(state));
    ZARVO_TRY_STATUS(sqlite_in_transaction(*db, [&]() -> Status {
      ZARVO_TRY_ASSIGN(auto loaded, load_media_job_row(*db, job_id));
      if (!loaded || is_terminal_media_job_status(loaded->job.status)) return {};
      ZARVO_TRY_STATUS(status == kMediaJobCancelled ? end_cancelled_media_job(*db, *loaded, message)
                                                    : fail_media_job(*db, *loaded, message, payload));
      marked = true;
      return insert_media_job_event(*db, loaded->job.job_id, loaded->attempt.attempt_id, status, message, payload);
    }));
  }
  if (marked) emit_media_job_updated(state, job_id);
  return {};
}

std::string failure_text(const Json& view) {
  for (const char* pointer : {"/attempt/lastError", "/result/error"}) {
    Json::json_pointer at(pointer);
    if (view.contains(at) && view[at].is_string()) return view[at].get<std::string>();
  }
  if (view.contains("cancelReason") && view["cancelReason"].is_string()) return view["cancelReason"].get<std::string>();
  return "media generation failed";
}

}  // namespace

Result<Json> retry_media_job(AppState& state, std::string_view job_id) {
  int64_t attempt_no = 0;
  {
    ZARVO_TRY_ASSIGN(auto db, open_media_jobs_db(state));
    // Read and moved in one transaction: a second retry of the job answers
    // that the first one made it run again.
    ZARVO_TRY_STATUS(sqlite_in_transaction(*db, [&]() -> Status {
      ZARVO_TRY_ASSIGN(MediaJobRecord record, load_existing(*db, job_id));
      const std::string& status = record.job.status;
      if (is_active_media_job_status(status)) return Error{kMediaJobAlreadyActive};
      // A cancellation still under way, or an image job's finished pictures
      // being recorded: its task holds the attempt until it stops, and a
      // second attempt beside it would run the work twice.
      if ((status == kMediaJobCancelRequested || status == kMediaJobPersisting) && lease_is_live(record.attempt))
        return Error{kMediaJobAlreadyActive};
      attempt_no = record.job.current_attempt_no + 1;
      std::string attempt_id = timestamped_id("media-job-attempt");
      std::string key = timestamped_id("media-idempotency");
      std::string now = now_millis_text();
      ZARVO_TRY_STATUS(insert_under_free_id("media-job-attempt", "media_job_attempts.attempt_id", attempt_id,
                                            [&](const std::string& id) {
                                              return requeue_media_job(*db, record, attempt_no, id, key, now);
                                            }));
      return insert_media_job_event(*db, job_id, attempt_id, "retried", "Media generation job requeued", std::nullopt);
    }));
  }
  ZARVO_TRY_STATUS(restore_media_runtime(state));
  emit_media_job_updated(state, job_id);
  return Json{{"success", true}, {"jobId", job_id}, {"status", kMediaJobQueued}, {"attemptNo", attempt_no}};
}

Result<Json> cancel_media_job(AppState& state, std::string_view job_id) {
  std::string next;
  std::optional<std::string> ended;
  {
    ZARVO_TRY_ASSIGN(auto db, open_media_jobs_db(state));
    // Read and moved in one transaction: a job its task ended a moment
    // before is answered as it ended, never with a refused move.
    ZARVO_TRY_STATUS(sqlite_in_transaction(*db, [&]() -> Status {
      ZARVO_TRY_ASSIGN(MediaJobRecord record, load_existing(*db, job_id));
      const std::string& status = record.job.status;
      if (is_terminal_media_job_status(status)) {
        ended = status;
        return {};
      }
      bool held = is_worked_on_media_job_status(status) && record.attempt.lease_owner.has_value();
      next = held ? kMediaJobCancelRequested : kMediaJobCancelled;
      std::string now = now_millis_text();
      ZARVO_TRY_STATUS(request_media_job_cancel(*db, record, next, kUserCancelled, now));
      return insert_media_job_event(*db, job_id, record.attempt.attempt_id, kMediaJobCancelRequested,
                                    "Media generation job cancellation requested", std::nullopt);
    }));
  }
  if (ended) return Json{{"success", true}, {"jobId", job_id}, {"status", *ended}};
  emit_media_job_updated(state, job_id);
  return Json{{"success", true}, {"jobId", job_id}, {"status", next}};
}

Result<Json> archive_media_job(AppState& state, std::string_view job_id) {
  std::string next;
  std::string now = now_millis_text();
  {
    ZARVO_TRY_ASSIGN(auto db, open_media_jobs_db(state));
    // Read and moved in one transaction: the new state follows from the one
    // the job is in (a job that completed meanwhile stays completed, one a
    // task claimed meanwhile is asked to stop).
    ZARVO_TRY_STATUS(sqlite_in_transaction(*db, [&]() -> Status {
      ZARVO_TRY_ASSIGN(MediaJobRecord record, load_existing(*db, job_id));
      const std::string& status = record.job.status;
      next = status;
      if (status == kMediaJobQueued || status == kMediaJobAccepted || status == kMediaJobSubmitted)
        next = kMediaJobCancelled;
      else if (status == kMediaJobPolling || is_worked_on_media_job_status(status)) next = kMediaJobCancelRequested;
      ZARVO_TRY_STATUS(archive_media_job_row(*db, record, next, kUserArchived, now));
      return insert_media_job_event(*db, job_id, record.attempt.attempt_id, "archived", "Media generation job archived",
                                    Json{{"status", next}});
    }));
  }
  emit_media_job_updated(state, job_id);
  return Json{{"success", true}, {"jobId", job_id}, {"status", next}, {"archivedAt", now}};
}

Status mark_media_job_cancelled(AppState& state, std::string_view job_id, std::string_view message) {
  return mark_final(state, job_id, kMediaJobCancelled, message, std::nullopt);
}

Status mark_media_job_failed(AppState& state, std::string_view job_id, std::string_view message,
                             const std::optional<Json>& payload) {
  // Work the program's end stopped did not fail: its job stays as it
  // stands and the next start takes it back.
  if (state.media_work_stopping.load()) return {};
  return mark_final(state, job_id, kMediaJobFailed, message, payload);
}

Result<Json> await_media_job(const AppState& state, std::string_view job_id, int64_t timeout_ms,
                             const MediaWaitCancelled& cancelled) {
  auto start = std::chrono::steady_clock::now();
  while (true) {
    Json view;
    {
      ZARVO_TRY_ASSIGN(auto db, open_media_jobs_db(state));
      ZARVO_TRY_ASSIGN(view, load_media_job_view(*db, job_id));
    }
    std::string status = view.is_object() && view.contains("status") && view["status"].is_string()
                             ? view["status"].get<std::string>()
                             : "";
    if (status == kMediaJobCompleted) return view;
    if (is_terminal_media_job_status(status)) return Error{failure_text(view)};
    auto waited =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    if (waited >= timeout_ms) return Error{"media job timed out after " + std::to_string(timeout_ms) + "ms"};
    if (cancelled && cancelled()) return Error{"media job wait cancelled"};
    // The job goes on at the next start; the program's end waits for no job.
    if (state.media_work_stopping.load()) return Error{kMediaWorkEndedText};
    std::this_thread::sleep_for(
        std::min<std::chrono::milliseconds>(kAwaitPollInterval,
                                            std::chrono::milliseconds(std::max<int64_t>(1, timeout_ms - waited))));
  }
}

Result<Json> generate_via_media_job(AppState& state, std::string_view channel, const Json& payload,
                                    const MediaWaitCancelled& cancelled) {
  bool video = channel == "video-gen:generate";
  Json copy = payload;
  if (copy.is_object()) {
    std::string source = copy.contains("videoProjectPath") || copy.contains("manuscriptPath") ? "manuscripts"
                         : copy.contains("toolCallId") || copy.contains("sessionId")          ? "tool"
                                                                                              : "generation_studio";
    if (!copy.contains("source")) copy["source"] = source;
    copy["waitForCompletion"] = true;
  }
  // A video with no provider to make it is refused now, not after a job
  // has used up its retries.
  if (video && !is_video_retalk_request(copy))
    ZARVO_TRY_STATUS(video_provider_for(state, copy, request_text(copy, "model")));
  ZARVO_TRY_ASSIGN(Json accepted, create_media_job(state, video ? "video" : "image", copy));
  if (!accepted.contains("jobId") || !accepted["jobId"].is_string()) return Error{"media runtime did not return jobId"};
  std::string job_id = accepted["jobId"].get<std::string>();
  ZARVO_TRY_ASSIGN(Json view, await_media_job(state, job_id, kGenerateTimeoutMs, cancelled));
  Json assets = Json::array();
  if (view.contains("artifacts") && view["artifacts"].is_array())
    for (const auto& artifact : view["artifacts"])
      if (artifact.is_object() && artifact.contains("metadata")) assets.push_back(artifact["metadata"]);
  return Json{{"success", true},
              {"jobId", job_id},
              {"status", kMediaJobCompleted},
              {"kind", video ? "generated-videos" : "generated-images"},
              {"assets", std::move(assets)}};
}

}  // namespace zarvo
