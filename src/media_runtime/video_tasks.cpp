// The video-submit, video-poll and video-download tasks.
#include "media_runtime/video_tasks.h"

#include <system_error>

#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "app_state/workspace.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"
#include "helpers/time_ids.h"
#include "helpers/file_hash.h"
#include "helpers/work_item.h"
#include "http_utils/curl_json.h"
#include "http_utils/http_helpers.h"
#include "logging/host_log.h"
#include "media/media_catalog.h"
#include "media/video_thumbnail.h"
#include "media_runtime/job_cancel_watch.h"
#include "media_runtime/media_bytes_fetch.h"
#include "media_runtime/media_job_control.h"
#include "media_runtime/media_job_db.h"
#include "media_runtime/media_job_transitions.h"
#include "media_runtime/media_job_writes.h"
#include "media_runtime/media_lease_recovery.h"
#include "media_runtime/media_runtime_utils.h"
#include "helpers/sqlite_statement.h"
#include "media_runtime/speech_tasks.h"
#include "media_runtime/video_generation_body.h"
#include "media_runtime/video_job_marks.h"
#include "media_runtime/video_provider_exchange.h"
#include "media_runtime/video_provider_readers.h"
#include "media_runtime/video_reference_inputs.h"
#include "media_runtime/job_reference_seals.h"
#include "media_runtime/video_request_inputs.h"
#include "records/work_item_records.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kSubmitTimeoutSeconds = 120;
constexpr uint64_t kPollTimeoutSeconds = 45;
constexpr uint64_t kMostProviderReplyBytes = 64ull << 20;
constexpr int64_t kPollEveryMs = 2500;
constexpr const char* kNoProvider = "video generation requires a configured video provider";
constexpr const char* kRetalkNotAvailable = "VideoRetalk jobs are not available in this build";

// The VideoRetalk service as a provider of the exchange.
VideoProvider retalk_provider(const Json& settings) {
  VideoApiCredentials credentials = resolve_video_api_credentials(settings);
  return VideoProvider{VideoEndpoint{credentials.endpoint, credentials.api_key, std::string("videoretalk")},
                       "videoretalk"};
}

Status submit_retalk(AppState& state, const MediaJobRecord& job) {
  ZARVO_TRY_ASSIGN(Json settings, read_app_settings(state));
  VideoProvider provider = retalk_provider(settings);
  std::string url = media_service_url(provider.endpoint.endpoint, "/ai/video-retalk/jobs");
  ZARVO_TRY_ASSIGN(Json body, parse_video_retalk_input(job.job.request));
  ZARVO_TRY_ASSIGN(CurlJsonResponse response,
                   video_provider_exchange("POST", url, provider, body, kSubmitTimeoutSeconds));
  if (response.status < 200 || response.status > 299) return Error{video_http_failure(url, response)};
  auto task = find_task_id(response.body);
  if (!task)
    return mark_media_job_failed(state, job.job.job_id,
                                 "VideoRetalk task creation failed: provider did not return task_id.", response.body);
  return mark_video_submitted(state, job.job.job_id, *task, std::nullopt, response.body);
}

Result<VideoPollOutcome> query_retalk(AppState& state, const std::string& task_id) {
  ZARVO_TRY_ASSIGN(Json settings, read_app_settings(state));
  VideoProvider provider = retalk_provider(settings);
  std::string url = media_service_url(provider.endpoint.endpoint, "/ai/video-retalk/jobs/query");
  ZARVO_TRY_ASSIGN(CurlJsonResponse response,
                   video_provider_exchange("POST", url, provider, Json{{"taskId", task_id}, {"task_id", task_id}},
                                           kPollTimeoutSeconds));
  if (response.status < 200 || response.status > 299) return Error{video_http_failure(url, response)};
  const Json& answer = response.body;
  if (auto found = find_video_url_by_pointer(answer))
    return VideoPollOutcome{VideoPollOutcome::Kind::Ready, answer, std::nullopt, *found, std::nullopt};
  std::string status = provider_task_status(answer);
  if (status.find("failed") != std::string::npos || status.find("error") != std::string::npos ||
      status.find("cancel") != std::string::npos)
    return VideoPollOutcome{VideoPollOutcome::Kind::Failed, answer, std::nullopt, std::nullopt,
                            provider_error_message(answer).value_or("VideoRetalk failed with status " + status)};
  if (!is_task_status_success(status))
    return VideoPollOutcome{VideoPollOutcome::Kind::Pending, answer, std::nullopt, std::nullopt, std::nullopt};
  return VideoPollOutcome{VideoPollOutcome::Kind::Failed, answer, std::nullopt, std::nullopt,
                          "VideoRetalk succeeded but response did not include a downloadable video URL."};
}

Status submit(AppState& state, const MediaJobRecord& job) {
  const std::string& id = job.job.job_id;
  ZARVO_TRY_ASSIGN(bool cancelled, end_if_cancel_requested(state, id));
  if (cancelled) return {};
  if (is_video_retalk_request(job.job.request, job.job.provider_model)) return submit_retalk(state, job);
  ZARVO_TRY_ASSIGN(VideoProvider provider, video_provider_for(state, job.job.request, job.job.provider_model));
  std::string url = trim_trailing_slashes(trim_text(provider.endpoint.endpoint));
  if (!url.ends_with("/videos/generations/async")) url += "/videos/generations/async";
  // Local reference files go to the official service inline, as data URLs.
  Json prepared = job.job.request;
  // A local reference is read only as a regular file of the workspace, or
  // one outside that the app sealed when the job was made.
  const ReferenceFileGate gate = job_reference_gate(state, job.job.request);
  if (video_on_official_service(provider.endpoint.endpoint)) {
    ZARVO_TRY_STATUS(inline_reference_list(prepared, "referenceImages", gate));
    ZARVO_TRY_STATUS(inline_reference_list(prepared, "images", gate));
    ZARVO_TRY_STATUS(inline_reference_field(prepared, "drivingAudio", gate));
    ZARVO_TRY_STATUS(inline_reference_field(prepared, "firstClip", gate));
  }
  ZARVO_TRY_ASSIGN(Json body, build_video_generation_body(provider.endpoint.endpoint, provider.model, prepared, gate));
  if (Status noted = prepare_video_reference_inputs(state, job, provider.endpoint.endpoint, "generation",
                                                    job.job.request, prepared, body);
      !noted.ok())
    log_trace_static("[media-runtime][video-reference-diagnostics] failed jobId=" + id + " error=" + noted.error());
  ZARVO_TRY_ASSIGN(CurlJsonResponse response,
                   video_provider_exchange("POST", url, provider, body, kSubmitTimeoutSeconds));
  if (response.status < 200 || response.status > 299) return Error{video_http_failure(url, response)};
  const Json& answer = response.body;
  const Json& node = provider_result_node(answer);
  if (node.is_object() && node.contains("b64_json") && node["b64_json"].is_string())
    return mark_video_ready_for_download(state, id, answer, node["b64_json"].get<std::string>(), std::nullopt);
  if (auto location = find_media_result_location(answer))
    return mark_video_ready_for_download(state, id, answer, std::nullopt, *location);
  if (auto task = find_task_id(answer)) return mark_video_submitted(state, id, *task, find_status_url(answer), answer);
  return mark_media_job_failed(state, job.job.job_id, "视频任务创建失败：provider 未返回 taskId，已停止轮询。", answer);
}

Status poll(AppState& state, const MediaJobRecord& job) {
  const std::string& id = job.job.job_id;
  ZARVO_TRY_ASSIGN(bool cancelled, end_if_cancel_requested(state, id));
  if (cancelled) return {};
  bool retalk = is_video_retalk_request(job.job.request, job.job.provider_model);
  if (retalk && !job.attempt.provider_task_id) {
    std::string message = "VideoRetalk task state is corrupted: missing provider task_id.";
    return mark_media_job_failed(state, id, message,
                                 Json{{"error", message},
                                      {"reason", "missing_provider_task_id"},
                                      {"attemptNo", job.attempt.attempt_no}});
  }
  std::optional<VideoProvider> provider;
  if (!retalk) {
    ZARVO_TRY_ASSIGN(provider, video_provider_for(state, job.job.request, job.job.provider_model));
  }
  if (!job.attempt.provider_task_id) {
    std::string message = "视频任务状态损坏：缺少 provider taskId，已停止轮询。";
    return mark_media_job_failed(
        state, job.job.job_id, message,
        Json{{"error", message},
             {"reason", "missing_provider_task_id"},
             {"providerStatusUrl", job.attempt.provider_status_url ? Json(*job.attempt.provider_status_url) : Json()},
             {"attemptNo", job.attempt.attempt_no}});
  }
  ZARVO_TRY_ASSIGN(VideoPollOutcome outcome, retalk
                                                 ? query_retalk(state, *job.attempt.provider_task_id)
                                                 : query_video_generation_task(*provider, *job.attempt.provider_task_id,
                                                                               job.attempt.provider_status_url));
  if (outcome.kind == VideoPollOutcome::Kind::Ready)
    return mark_video_ready_for_download(state, id, outcome.response, outcome.inline_base64, outcome.download_url);
  if (outcome.kind == VideoPollOutcome::Kind::Failed)
    return mark_media_job_failed(state, job.job.job_id, *outcome.message, outcome.response);
  int64_t next = now_millis() + kPollEveryMs;
  {
    ZARVO_TRY_ASSIGN(auto db, open_media_jobs_db(state));
    ZARVO_TRY_ASSIGN(auto loaded, load_media_job_row(*db, id));
    if (!loaded) return {};
    // A cancel asked for during the query wins.
    if (loaded->job.status == kMediaJobCancelRequested) {
      db.reset();
      return mark_media_job_cancelled(state, id, "User requested cancellation");
    }
    ZARVO_TRY_STATUS(step_media_job(*db, *loaded,
                                    {.status = std::string(kMediaJobPolling),
                                     .provider_task_id = loaded->attempt.provider_task_id,
                                     .provider_status_url = loaded->attempt.provider_status_url,
                                     .next_poll_at = next,
                                     .response = outcome.response,
                                     .last_error = std::nullopt,
                                     .release_lease = true}));
    ZARVO_TRY_STATUS(set_media_job_result(*db, id,
                                          Json{{"providerTaskId", *loaded->attempt.provider_task_id},
                                               {"lastResponse", outcome.response},
                                               {"nextPollAt", next}},
                                          false));
    ZARVO_TRY_STATUS(
        insert_media_job_event(*db, id, loaded->attempt.attempt_id, "poll_pending",
                               retalk ? "VideoRetalk is still pending" : "Video generation is still pending",
                               outcome.response));
  }
  emit_media_job_updated(state, id);
  return {};
}

Status download(AppState& state, const MediaJobRecord& job) {
  const std::string& id = job.job.job_id;
  ZARVO_TRY_ASSIGN(bool cancelled, end_if_cancel_requested(state, id));
  if (cancelled) return {};
  Json ready;
  {
    ZARVO_TRY_ASSIGN(auto db, open_media_jobs_db(state));
    ZARVO_TRY_ASSIGN(auto loaded, load_media_job_row(*db, id));
    if (!loaded) return {};
    ready = loaded->job.result.value_or(Json::object());
  }
  auto inline_data = request_text(ready, "inlineBase64");
  auto url = request_text(ready, "downloadUrl");
  if (!inline_data && !url) return Error{"video download has neither inline data nor a download URL"};
  ZARVO_TRY_ASSIGN(fs::path media, workspace_media_dir(state));
  std::string relative = video_relative_path(id);
  fs::path target = media / relative;
  Status fetched;
  {
    JobCancelWatch watch(state, id);
    if (inline_data) {
      fetched = write_inline_media(state, *inline_data, target);
    } else {
      std::optional<std::string> key_origin;
      std::optional<std::string> key;
      // The service the job ran on: its origin is the configured one, and
      // its key goes only there.
      Result<VideoProvider> provider = Error{kNoProvider};
      if (is_video_retalk_request(job.job.request, job.job.provider_model)) {
        if (auto settings = read_app_settings(state); settings.ok()) provider = retalk_provider(*settings);
      } else {
        provider = video_provider_for(state, job.job.request, job.job.provider_model);
      }
      if (provider.ok()) {
        key = provider->endpoint.api_key;
        key_origin = url_origin_of(provider->endpoint.endpoint);
      }
      fetched = fetch_media_bytes(state, *url, target, key, key_origin);
    }
    if (watch.cancelled()) {
      remove_media_download_temporary(state, target);
      ZARVO_TRY_ASSIGN(bool ended, end_if_cancel_requested(state, id));
      (void)ended;
      return {};
    }
  }
  ZARVO_TRY_STATUS(fetched);
  MediaAssetRecord asset = video_asset_of(state, job.job, relative, target);
  Json asset_value = record_to_value(asset);
  ZARVO_TRY_STATUS(save_generated_video_asset(state, asset, job.job, relative, false));
  Json result{{"success", true},
              {"asset", asset_value},
              {"path", target.string()},
              {"relativePath", relative},
              {"previewUrl", *asset.preview_url}};
  {
    ZARVO_TRY_ASSIGN(auto db, open_media_jobs_db(state));
    ZARVO_TRY_ASSIGN(auto loaded, load_media_job_row(*db, id));
    if (!loaded) return {};
    ZARVO_TRY_STATUS(complete_media_job(*db, *loaded, result, "Video generation completed", result,
                                        {{.kind = "media",
                                          .relative_path = relative,
                                          .absolute_path = target.string(),
                                          .mime_type = "video/mp4",
                                          .preview_url = asset.preview_url,
                                          .metadata = asset_value}}));
  }
  emit_media_job_updated(state, id);
  return {};
}

void finish(AppState& state, const std::shared_ptr<MediaRuntimeSlots>& slots, const MediaJobRecord& job,
            std::string_view task_kind, const Status& done, std::string_view log_lead) {
  if (!done.ok()) {
    (void)retry_or_fail_media_task(state, job.job.job_id, task_kind, done.error(), std::nullopt, done.error_kind());
    emit_media_job_log(job.job.job_id, std::string(log_lead) + done.error(), std::nullopt);
  }
  release_media_runtime_slot(*slots, job, task_kind);
}

}  // namespace

void run_video_submit_task(AppState& state, const std::shared_ptr<MediaRuntimeSlots>& slots, MediaJobRecord job) {
  finish(state, slots, job, "video-submit", submit(state, job), "video submit failed: ");
}

void run_video_poll_task(AppState& state, const std::shared_ptr<MediaRuntimeSlots>& slots, MediaJobRecord job) {
  finish(state, slots, job, "video-poll", poll(state, job), "video poll failed: ");
}

void run_video_download_task(AppState& state, const std::shared_ptr<MediaRuntimeSlots>& slots, MediaJobRecord job) {
  finish(state, slots, job, "video-download", download(state, job), "video download failed: ");
}

}  // namespace zarvo
