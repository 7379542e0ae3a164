// The video-submit, video-poll and video-download tasks.
#include "media_runtime/video_tasks.h"

#include <system_error>

#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "app_state/workspace.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"
#include "helpers/time_ids.h"
#include "host_impl/file_hash.h"
#include "host_impl/work_item.h"
#include "http_utils/curl_json.h"
#include "http_utils/http_helpers.h"
#include "media/media_catalog.h"
#include "media/video_thumbnail.h"
#include "media_runtime/job_cancel_watch.h"
#include "media_runtime/media_bytes_fetch.h"
#include "media_runtime/media_job_control.h"
#include "media_runtime/media_job_db.h"
#include "media_runtime/media_job_writes.h"
#include "media_runtime/media_lease_recovery.h"
#include "media_runtime/media_runtime_utils.h"
#include "media_runtime/media_sql.h"
#include "media_runtime/speech_tasks.h"
#include "media_runtime/video_generation_body.h"
#include "media_runtime/video_job_marks.h"
#include "media_runtime/video_provider_readers.h"
#include "media_runtime/video_request_inputs.h"
#include "workspace/work_item_records.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kSubmitTimeoutSeconds = 120;
constexpr uint64_t kPollTimeoutSeconds = 45;
constexpr uint64_t kMostProviderReplyBytes = 64ull << 20;
constexpr int64_t kPollEveryMs = 2500;
constexpr const char* kNoProvider = "video generation requires a configured video provider";
constexpr const char* kRetalkNotAvailable = "VideoRetalk jobs are not available in this build";

struct Provider {
  VideoEndpoint endpoint;
  std::string model;
};

Result<Provider> provider_of(AppState& state, const MediaJobRow& job) {
  ZARVO_TRY_ASSIGN(Json settings, read_app_settings(state));
  if (is_video_retalk_request(job.request, job.provider_model)) return Error{kRetalkNotAvailable};
  auto endpoint = resolve_video_endpoint(settings, job.request);
  std::optional<std::string> model = job.provider_model ? job.provider_model
                                     : endpoint         ? endpoint->model
                                                        : std::nullopt;
  if (!endpoint || !model) return Error{kNoProvider};
  return Provider{*endpoint, *model};
}

bool on_official_service(std::string_view url) { return text_ascii_lower(url).find("/zarvo/v1") != std::string::npos; }

std::string origin_of(std::string_view url) {
  auto scheme = url.find("://");
  if (scheme == std::string_view::npos) return "";
  return text_ascii_lower(url.substr(0, url.find('/', scheme + 3)));
}

Result<CurlJsonResponse> exchange(const std::string& method, const std::string& url, const Provider& provider,
                                  std::optional<Json> body, uint64_t timeout) {
  CurlJsonRequest request;
  request.method = method;
  request.url = url;
  request.bearer_key = provider.endpoint.api_key;
  request.body = std::move(body);
  request.timeout_seconds = timeout;
  request.max_reply_bytes = kMostProviderReplyBytes;
  request.refresh_on_401 = on_official_service(url);
  return curl_json_request(request);
}

std::string http_failure(const std::string& url, const CurlJsonResponse& response) {
  return "[" + url + "] HTTP " + std::to_string(response.status) + " " + provider_response_preview(response.body);
}

Status fail_job(AppState& state, const MediaJobRecord& job, const std::string& message, const Json& payload) {
  return mark_media_job_failed(state, job.job.job_id, message, payload);
}

Status submit(AppState& state, const MediaJobRecord& job) {
  const std::string& id = job.job.job_id;
  ZARVO_TRY_ASSIGN(bool cancelled, end_if_cancel_requested(state, id));
  if (cancelled) return {};
  ZARVO_TRY_ASSIGN(Provider provider, provider_of(state, job.job));
  std::string url = trim_trailing_slashes(trim_text(provider.endpoint.endpoint));
  if (!url.ends_with("/videos/generations/async")) url += "/videos/generations/async";
  ZARVO_TRY_ASSIGN(Json body, build_video_generation_body(provider.endpoint.endpoint, provider.model, job.job.request));
  ZARVO_TRY_ASSIGN(CurlJsonResponse response, exchange("POST", url, provider, body, kSubmitTimeoutSeconds));
  if (response.status < 200 || response.status > 299) return Error{http_failure(url, response)};
  const Json& answer = response.body;
  const Json& node = provider_result_node(answer);
  if (node.is_object() && node.contains("b64_json") && node["b64_json"].is_string())
    return mark_video_ready_for_download(state, id, answer, node["b64_json"].get<std::string>(), std::nullopt);
  if (auto location = find_media_result_location(answer))
    return mark_video_ready_for_download(state, id, answer, std::nullopt, *location);
  if (auto task = find_task_id(answer)) return mark_video_submitted(state, id, *task, find_status_url(answer), answer);
  return fail_job(state, job, "视频任务创建失败：provider 未返回 taskId，已停止轮询。", answer);
}

struct PollOutcome {
  enum class Kind { Ready, Failed, Pending } kind;
  Json response;
  std::optional<std::string> inline_base64, download_url, message;
};

PollOutcome interpret(const Json& answer) {
  const Json& node = provider_result_node(answer);
  if (node.is_object() && node.contains("b64_json") && node["b64_json"].is_string())
    return {PollOutcome::Kind::Ready, answer, node["b64_json"].get<std::string>(), std::nullopt, std::nullopt};
  if (auto location = find_media_result_location(answer))
    return {PollOutcome::Kind::Ready, answer, std::nullopt, *location, std::nullopt};
  std::string status = provider_task_status(answer);
  if (status.find("failed") != std::string::npos || status.find("error") != std::string::npos ||
      status.find("cancel") != std::string::npos)
    return {PollOutcome::Kind::Failed, answer, std::nullopt, std::nullopt,
            provider_error_message(answer).value_or("video generation failed with status " + status)};
  if (!is_task_status_success(status))
    return {PollOutcome::Kind::Pending, answer, std::nullopt, std::nullopt, std::nullopt};
  return {PollOutcome::Kind::Failed, answer, std::nullopt, std::nullopt,
          "video generation succeeded but response did not include a downloadable video URL."};
}

Result<PollOutcome> query(const Provider& provider, const std::string& task_id,
                          const std::optional<std::string>& status_url) {
  if (on_official_service(provider.endpoint.endpoint)) {
    std::string url = trim_trailing_slashes(trim_text(provider.endpoint.endpoint)) + "/videos/generations/tasks/query";
    auto response =
        exchange("POST", url, provider, Json{{"model", provider.model}, {"taskId", task_id}, {"task_id", task_id}},
                 kPollTimeoutSeconds);
    // The service answers 404 while the task is not known to it yet: still pending.
    if (!response.ok() || response->status == 404) return PollOutcome{PollOutcome::Kind::Pending, Json()};
    if (response->status < 200 || response->status > 299) return Error{http_failure(url, *response)};
    return interpret(response->body);
  }
  std::string url = task_query_url(provider.endpoint.endpoint, task_id, status_url);
  ZARVO_TRY_ASSIGN(CurlJsonResponse response, exchange("GET", url, provider, std::nullopt, kPollTimeoutSeconds));
  if (response.status < 200 || response.status > 299) return Error{http_failure(url, response)};
  return interpret(response.body);
}

Status poll(AppState& state, const MediaJobRecord& job) {
  const std::string& id = job.job.job_id;
  ZARVO_TRY_ASSIGN(bool cancelled, end_if_cancel_requested(state, id));
  if (cancelled) return {};
  ZARVO_TRY_ASSIGN(Provider provider, provider_of(state, job.job));
  if (!job.attempt.provider_task_id) {
    std::string message = "视频任务状态损坏：缺少 provider taskId，已停止轮询。";
    return fail_job(
        state, job, message,
        Json{{"error", message},
             {"reason", "missing_provider_task_id"},
             {"providerStatusUrl", job.attempt.provider_status_url ? Json(*job.attempt.provider_status_url) : Json()},
             {"attemptNo", job.attempt.attempt_no}});
  }
  ZARVO_TRY_ASSIGN(PollOutcome outcome,
                   query(provider, *job.attempt.provider_task_id, job.attempt.provider_status_url));
  if (outcome.kind == PollOutcome::Kind::Ready)
    return mark_video_ready_for_download(state, id, outcome.response, outcome.inline_base64, outcome.download_url);
  if (outcome.kind == PollOutcome::Kind::Failed) return fail_job(state, job, *outcome.message, outcome.response);
  int64_t next = now_millis() + kPollEveryMs;
  {
    ZARVO_TRY_ASSIGN(auto db, open_media_jobs_db(state));
    ZARVO_TRY_ASSIGN(auto loaded, load_media_job_row(*db, id));
    if (!loaded) return {};
    // A cancel asked for during the query wins.
    if (loaded->job.status == "cancel_requested") {
      db.reset();
      return mark_media_job_cancelled(state, id, "User requested cancellation");
    }
    ZARVO_TRY_STATUS(set_media_job_status(*db, *loaded,
                                          {.status = "polling",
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
    ZARVO_TRY_STATUS(insert_media_job_event(*db, id, loaded->attempt.attempt_id, "poll_pending",
                                            "Video generation is still pending", outcome.response));
  }
  emit_media_job_updated(state, id);
  return {};
}

// "generated/media-<the job id's digits>.mp4": one name per job, so a retry
// resumes the same temporary file.
std::string video_relative_path(const std::string& job_id) {
  std::string digits;
  for (char c : job_id)
    if (c >= '0' && c <= '9') digits += c;
  return "generated/media-" + (digits.empty() ? std::to_string(now_millis()) : digits) + ".mp4";
}

MediaAssetRecord video_asset_of(AppState& state, const MediaJobRow& job, const std::string& relative,
                                const fs::path& absolute) {
  const Json& request = job.request;
  MediaAssetRecord asset;
  asset.id = timestamped_id("media");
  asset.source = "generated";
  asset.project_id = job.project_id;
  asset.title = request_text(request, "title");
  if (!asset.title)
    if (auto prompt = request_text(request, "prompt")) asset.title = std::string(text_char_prefix(*prompt, 24));
  asset.prompt = request_text(request, "prompt");
  asset.provider = job.provider_key;
  asset.model = job.provider_model;
  asset.aspect_ratio = request_text(request, "aspectRatio");
  asset.size = request_text(request, "resolution");
  asset.mime_type = "video/mp4";
  if (auto digest = sha256_file_hex(absolute); digest.ok()) asset.content_hash = *digest;
  asset.relative_path = relative;
  asset.bound_manuscript_path = job.manuscript_path;
  asset.created_at = now_millis_text();
  asset.updated_at = asset.created_at;
  asset.absolute_path = absolute.string();
  asset.preview_url = path_to_file_url(absolute.string());
  asset.thumbnail_url = ensure_video_thumbnail(state, absolute.string());
  std::error_code ec;
  asset.exists = fs::is_regular_file(absolute, ec);
  return asset;
}

// The asset and the work item that tells the user the video is ready, in one step.
Status save_generated_video_asset(AppState& state, const MediaAssetRecord& asset, const MediaJobRow& job,
                                  const std::string& relative) {
  WorkItemRecord item = new_work_item_record("video-generation", asset.title.value_or("视频生成"),
                                             std::string("Zarvo 已通过独立媒体 runtime 完成视频生成。"), asset.prompt,
                                             Json{{"jobId", job.job_id},
                                                  {"generationChannel", "video-gen:generate"},
                                                  {"providerKey", job.provider_key},
                                                  {"relativePath", relative}},
                                             2);
  auto saved = change_store(state, [&](AppStore& store) {
    store_list<MediaAssetRecord>(store).push_back(asset);
    store_list<WorkItemRecord>(store).push_back(item);
    return true;
  });
  if (!saved.ok()) return std::move(saved).take_error();
  return write_media_catalog(state);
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
      fetched = write_inline_media(*inline_data, target);
    } else {
      std::optional<std::string> key_origin;
      std::optional<std::string> key;
      if (auto provider = provider_of(state, job.job); provider.ok()) {
        key = provider->endpoint.api_key;
        key_origin = origin_of(provider->endpoint.endpoint);
      }
      fetched = fetch_media_bytes(state, *url, target, key, key_origin);
    }
    if (watch.cancelled()) {
      std::error_code ec;
      fs::remove(media_download_temporary(target), ec);
      ZARVO_TRY_ASSIGN(bool ended, end_if_cancel_requested(state, id));
      (void)ended;
      return {};
    }
  }
  ZARVO_TRY_STATUS(fetched);
  MediaAssetRecord asset = video_asset_of(state, job.job, relative, target);
  Json asset_value = record_to_value(asset);
  ZARVO_TRY_STATUS(save_generated_video_asset(state, asset, job.job, relative));
  Json result{{"success", true},
              {"asset", asset_value},
              {"path", target.string()},
              {"relativePath", relative},
              {"previewUrl", *asset.preview_url}};
  {
    ZARVO_TRY_ASSIGN(auto db, open_media_jobs_db(state));
    ZARVO_TRY_ASSIGN(auto loaded, load_media_job_row(*db, id));
    if (!loaded) return {};
    ZARVO_TRY_STATUS(media_exec(db->db, "BEGIN IMMEDIATE"));
    Status written = [&]() -> Status {
      ZARVO_TRY_STATUS(insert_media_job_artifact(*db, id,
                                                 {.kind = "media",
                                                  .relative_path = relative,
                                                  .absolute_path = target.string(),
                                                  .mime_type = "video/mp4",
                                                  .preview_url = asset.preview_url,
                                                  .metadata = asset_value}));
      ZARVO_TRY_STATUS(set_media_job_result(*db, id, result, true));
      ZARVO_TRY_STATUS(set_media_job_status(*db, *loaded,
                                            {.status = "completed",
                                             .provider_task_id = loaded->attempt.provider_task_id,
                                             .provider_status_url = loaded->attempt.provider_status_url,
                                             .next_poll_at = std::nullopt,
                                             .response = result,
                                             .last_error = std::nullopt,
                                             .release_lease = true}));
      return insert_media_job_event(*db, id, loaded->attempt.attempt_id, "completed", "Video generation completed",
                                    result);
    }();
    if (!written.ok()) {
      (void)media_exec(db->db, "ROLLBACK");
      return written;
    }
    ZARVO_TRY_STATUS(media_exec(db->db, "COMMIT"));
  }
  emit_media_job_updated(state, id);
  return {};
}

void finish(AppState& state, const std::shared_ptr<MediaRuntimeSlots>& slots, const MediaJobRecord& job,
            std::string_view task_kind, const Status& done, std::string_view log_lead) {
  if (!done.ok()) {
    (void)retry_or_fail_media_task(state, job.job.job_id, task_kind, done.error(), std::nullopt);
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
