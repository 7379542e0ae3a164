// The generation job channels: each reads its job id or payload and calls
// one operation of the media job store.
#include "commands/generation/generation_channels.h"

#include "core/cancel_scope.h"
#include "helpers/echo_bounds.h"
#include "helpers/json_members.h"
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

Result<std::string> required_job_id(const Json& payload, std::string_view channel) {
  if (auto id = json_non_empty_string(payload, "jobId")) return *id;
  return Error{std::string(channel) + " requires jobId"};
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
  ZARVO_TRY_ASSIGN(std::string id, required_job_id(payload, "generation:await-job"));
  int64_t timeout = kDefaultMediaAwaitTimeoutMs;
  if (auto given = json_int64_member(payload, "timeoutMs"); given && *given >= 0) timeout = *given;
  // The wait ends early when the caller's work is stopped (a cancelled turn,
  // the program's end).
  return await_media_job(state, id, timeout, [] { return cancel_requested(); });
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
