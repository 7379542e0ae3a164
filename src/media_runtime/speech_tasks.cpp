// The speech and voice clone tasks.
#include "media_runtime/speech_tasks.h"

#include "app_state/store_save.h"
#include "json/json_optional.h"
#include "media_runtime/job_reference_seals.h"
#include "media_runtime/media_job_control.h"
#include "media_runtime/media_job_db.h"
#include "media_runtime/media_job_transitions.h"
#include "media_runtime/media_job_writes.h"
#include "media_runtime/media_lease_recovery.h"
#include "media_runtime/media_runtime_utils.h"
#include "helpers/sqlite_statement.h"
#include "media_runtime/voice_services.h"

namespace zarvo {

namespace {

constexpr const char* kUserCancelled = "User requested cancellation";

std::optional<std::string> text_member(const Json& value, std::string_view key) {
  if (!value.is_object()) return std::nullopt;
  auto found = value.find(std::string(key));
  if (found == value.end() || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

// Completes a job with `result` (the artifact first, when given), unless it
// was cancelled meanwhile.
Status complete_with(AppState& state, std::string_view job_id, const std::optional<MediaJobArtifactInput>& artifact,
                     const Json& result, std::string_view message) {
  {
    ZARVO_TRY_ASSIGN(auto db, open_media_jobs_db(state));
    ZARVO_TRY_ASSIGN(auto loaded, load_media_job_row(*db, job_id));
    if (!loaded) return {};
    if (loaded->job.status == kMediaJobCancelRequested || loaded->job.status == kMediaJobCancelled) {
      db.reset();
      if (loaded->job.status == kMediaJobCancelRequested)
        return mark_media_job_cancelled(state, job_id, kUserCancelled);
      return {};
    }
    std::vector<MediaJobArtifactInput> artifacts;
    if (artifact) artifacts.push_back(*artifact);
    ZARVO_TRY_STATUS(complete_media_job(*db, *loaded, result, message, result, artifacts));
  }
  emit_media_job_updated(state, job_id);
  return {};
}

std::optional<std::string> resolved_model(const Json& request, const MediaJobRow& job) {
  if (auto model = request_text(request, "model")) return model;
  return job.provider_model;
}

std::optional<std::string> target_tts_model(const Json& request) {
  return first_request_text(request, {"targetTtsModel", "target_tts_model", "ttsModel", "tts_model"});
}

}  // namespace

Json task_request_of(const MediaJobRow& job) {
  Json request = job.request;
  if (request.is_object()) {
    if (job.provider_model && !request.contains("model")) request["model"] = *job.provider_model;
    request["runtimeBypass"] = true;
    request["source"] = job.source;
    request["jobId"] = job.job_id;
  }
  return request;
}

Result<bool> end_if_cancel_requested(AppState& state, std::string_view job_id) {
  Json view;
  {
    ZARVO_TRY_ASSIGN(auto db, open_media_jobs_db(state));
    ZARVO_TRY_ASSIGN(view, load_media_job_view(*db, job_id));
  }
  if (!view.is_object() || view.value("status", "") != kMediaJobCancelRequested) return false;
  ZARVO_TRY_STATUS(mark_media_job_cancelled(state, job_id, kUserCancelled));
  return true;
}

Status complete_speech_job(AppState& state, std::string_view job_id, const Json& result, std::string_view message,
                           const Json& extra_metadata) {
  Json asset = result.is_object() && result.contains("asset") ? result["asset"] : Json();
  MediaJobArtifactInput artifact;
  artifact.kind = "audio";
  artifact.relative_path = text_member(result, "relativePath");
  if (!artifact.relative_path) artifact.relative_path = text_member(asset, "relativePath");
  artifact.absolute_path = text_member(result, "path");
  if (!artifact.absolute_path) artifact.absolute_path = text_member(asset, "absolutePath");
  artifact.mime_type = text_member(asset, "mimeType");
  artifact.preview_url = text_member(asset, "previewUrl");
  Json metadata{{"asset", asset},
                {"voiceId", result.is_object() && result.contains("voiceId") ? result["voiceId"] : Json()}};
  for (auto it = extra_metadata.begin(); it != extra_metadata.end(); ++it) metadata[it.key()] = it.value();
  artifact.metadata = std::move(metadata);
  return complete_with(state, job_id, artifact, result, message);
}

void run_audio_submit_task(AppState& state, const std::shared_ptr<MediaRuntimeSlots>& slots, MediaJobRecord job) {
  const std::string& id = job.job.job_id;
  Status done = [&]() -> Status {
    ZARVO_TRY_ASSIGN(bool cancelled, end_if_cancel_requested(state, id));
    if (cancelled) return {};
    ZARVO_TRY_ASSIGN(Json result, synthesize_speech(state, task_request_of(job.job), true, "tts"));
    // The speech the synthesis put in the library is on the disk before the
    // job records it completed, so a kill in between cannot lose it.
    ZARVO_TRY_STATUS(wait_for_store_saved(state, kTypedChangeSaveLimit));
    return complete_speech_job(state, id, result, "Speech synthesis completed");
  }();
  if (!done.ok()) {
    (void)retry_or_fail_media_task(state, id, "audio-submit", done.error(), std::nullopt, done.error_kind());
    emit_media_job_log(id, "audio submit failed: " + done.error(), std::nullopt);
  }
  release_media_runtime_slot(*slots, job, "audio-submit");
}

void run_voice_clone_submit_task(AppState& state, const std::shared_ptr<MediaRuntimeSlots>& slots, MediaJobRecord job) {
  const std::string& id = job.job.job_id;
  Status done = [&]() -> Status {
    ZARVO_TRY_ASSIGN(bool cancelled, end_if_cancel_requested(state, id));
    if (cancelled) return {};
    Json request = task_request_of(job.job);
    {
      ZARVO_TRY_ASSIGN(auto db, open_media_jobs_db(state));
      ZARVO_TRY_ASSIGN(auto loaded, load_media_job_row(*db, id));
      Json payload{{"model", text_or_null(resolved_model(request, job.job))},
                   {"targetTtsModel", text_or_null(target_tts_model(request))},
                   {"providerModel", text_or_null(job.job.provider_model)},
                   {"providerKey", job.job.provider_key},
                   {"ownerAssetId",
                    text_or_null(first_request_text(request, {"ownerAssetId", "assetId", "subjectId"}))},
                   {"sampleFileKey", text_or_null(first_request_text(request, {"sampleFileKey", "sample_file_key"}))},
                   {"samplePath", text_or_null(request_text(request, "samplePath"))}};
      ZARVO_TRY_STATUS(
          insert_media_job_event(*db, id,
                                 loaded ? std::optional<std::string>(loaded->attempt.attempt_id) : std::nullopt,
                                 "voice_clone_request", "Voice clone request started", payload));
    }
    ZARVO_TRY_ASSIGN(Json result, clone_voice(state, request, job_reference_gate(state, job.job.request)));
    return complete_with(state, id, std::nullopt, result, "Voice clone completed");
  }();
  if (!done.ok()) {
    const Json& stored = job.job.request;
    if (auto owner = text_member(stored, "ownerAssetId")) (void)mark_subject_voice_failed(state, *owner, done.error());
    Json payload{{"model", text_or_null(resolved_model(stored, job.job))},
                 {"targetTtsModel", text_or_null(target_tts_model(stored))},
                 {"providerModel", text_or_null(job.job.provider_model)},
                 {"providerKey", job.job.provider_key},
                 {"upstreamError", done.error()}};
    // A setting the clone lacks is not there on a later try either: the job
    // fails at once, its reason the one the person reads.
    if (failed_with(done, ErrorKind::NotConfigured)) (void)mark_media_job_failed(state, id, done.error(), payload);
    else (void)retry_or_fail_media_task(state, id, "voice-clone-submit", done.error(), payload, done.error_kind());
    emit_media_job_log(id, "voice clone submit failed: " + done.error(), payload);
  }
  release_media_runtime_slot(*slots, job, "voice-clone-submit");
}

}  // namespace zarvo
