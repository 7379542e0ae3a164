// The generation job channels: each reads its job id (a declared request:
// a payload without one is invalid input) or its payload and calls one
// operation of the media job store.
#include "commands/generation/generation_channels.h"

#include "core/cancel_scope.h"
#include "helpers/echo_bounds.h"
#include "helpers/request_payload.h"
#include "media_runtime/job_cancel_watch.h"
#include "media_runtime/media_job_control.h"
#include "media_runtime/media_job_creation.h"
#include "media_runtime/media_job_db.h"
#include "media_runtime/media_job_queries.h"
#include "media_runtime/media_job_writes.h"
#include "media_runtime/media_runtime_loop.h"
#include "media_runtime/retalk_job_source.h"

namespace zarvo {

namespace {

// What a job channel reads: the job, and how long an await waits for it.
struct GenerationJobRequest {
  std::string job_id;
  std::optional<int64_t> timeout_ms;

  static constexpr std::string_view record_name = "GenerationJobRequest";
  static constexpr bool record_defaults = true;
  template <class Self = GenerationJobRequest>
  static constexpr auto record_fields() {
    return std::tuple{field("jobId", &Self::job_id), field("timeoutMs", &Self::timeout_ms)};
  }
};

Result<GenerationJobRequest> job_request(const Json& payload, std::string_view channel) {
  GenerationJobRequest request = read_lenient_payload<GenerationJobRequest>(payload);
  if (request.job_id.empty()) return Error{std::string(channel) + " requires jobId", ErrorKind::InvalidInput};
  return request;
}

Result<std::string> required_job_id(const Json& payload, std::string_view channel) {
  ZARVO_TRY_ASSIGN(GenerationJobRequest request, job_request(payload, channel));
  return std::move(request.job_id);
}

}  // namespace

Result<Json> generation_get_job(AppState& state, const Json& payload) {
  ZARVO_TRY_ASSIGN(std::string id, required_job_id(payload, "generation:get-job"));
  ZARVO_TRY_ASSIGN(auto db, open_media_jobs_db(state));
  return load_media_job_view(*db, id);
}

Result<Json> generation_get_job_artifacts(AppState& state, const Json& payload) {
  ZARVO_TRY_ASSIGN(std::string id, required_job_id(payload, "generation:get-job-artifacts"));
  return get_media_job_artifacts(state, id);
}

// Up to 300 views, each with its request and its events: their long texts
// (a prompt of a megabyte) come as excerpts; one job's view is whole.
Result<Json> generation_list_jobs(AppState& state, const Json& payload) {
  ZARVO_TRY_ASSIGN(Json listed, list_media_jobs(state, payload));
  return with_long_texts_cut(listed);
}

Result<Json> generation_list_job_summaries(AppState& state, const Json& payload) {
  return list_media_job_summaries(state, payload);
}

Result<Json> generation_submit_image(AppState& state, const Json& payload) {
  return create_media_job(state, "image", payload);
}

Result<Json> generation_submit_video(AppState& state, const Json& payload) {
  return create_media_job(state, "video", payload);
}

Result<Json> generation_submit_audio(AppState& state, const Json& payload) {
  return create_media_job(state, "audio", payload);
}

Result<Json> generation_submit_voice_clone(AppState& state, const Json& payload) {
  return create_media_job(state, "voice_clone", payload);
}

Result<Json> generation_cancel_job(AppState& state, const Json& payload) {
  ZARVO_TRY_ASSIGN(std::string id, required_job_id(payload, "generation:cancel-job"));
  return cancel_media_job(state, id);
}

Result<Json> generation_delete_job(AppState& state, const Json& payload) {
  ZARVO_TRY_ASSIGN(std::string id, required_job_id(payload, "generation:delete-job"));
  return archive_media_job(state, id);
}

Result<Json> generation_retry_job(AppState& state, const Json& payload) {
  ZARVO_TRY_ASSIGN(std::string id, required_job_id(payload, "generation:retry-job"));
  return retry_media_job(state, id);
}

Result<Json> generation_await_job(AppState& state, const Json& payload) {
  ZARVO_TRY_ASSIGN(GenerationJobRequest request, job_request(payload, "generation:await-job"));
  int64_t timeout = kDefaultMediaAwaitTimeoutMs;
  if (request.timeout_ms && *request.timeout_ms >= 0) timeout = *request.timeout_ms;
  // The wait ends early when the caller's work is stopped (a cancelled turn,
  // the program's end).
  return await_media_job(state, request.job_id, timeout, [] { return cancel_requested(); });
}

Result<Json> generation_get_runtime_status(AppState& state, const Json&) {
  bool ready = check_media_jobs_db(state).ok();
  return Json{{"success", true}, {"runtimeReady", ready}, {"runtimeRunning", media_runtime_started(state)}};
}

Result<Json> generation_prepare_video_retalk_source(AppState& state, const Json& payload) {
  // The program's end stops a hung ffprobe or ffmpeg.
  JobCancelWatch watch(state, "");
  auto prepared = prepare_video_retalk_source(state, payload);
  if (!prepared.ok() && watch.ending()) return Error{kMediaWorkEndedText};
  return prepared;
}

}  // namespace zarvo
