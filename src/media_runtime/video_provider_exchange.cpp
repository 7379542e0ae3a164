// The exchanges of the video tasks with their provider, the reading of its
// answers, and the storing of a finished video.
#include "media_runtime/video_provider_exchange.h"

#include <system_error>

#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "app_state/store_save.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"
#include "helpers/time_ids.h"
#include "helpers/held_file_digest.h"
#include "helpers/work_item.h"
#include "http_utils/http_helpers.h"
#include "media/media_catalog.h"
#include "media/video_thumbnail.h"
#include "media_runtime/media_runtime_utils.h"
#include "media_runtime/video_provider_readers.h"
#include "records/work_item_records.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kMostProviderReplyBytes = 64ull << 20;
constexpr uint64_t kPollTimeoutSeconds = 45;
constexpr const char* kNoProvider = "video generation requires a configured video provider";
constexpr const char* kRetalkNotAvailable = "VideoRetalk jobs are not available in this build";

// Whether the address lies on the configured endpoint's origin (an address
// without one never does).
bool on_endpoint_origin(std::string_view url, const VideoProvider& provider) {
  const std::string origin = url_origin_of(trim_view(url));
  return !origin.empty() && origin == url_origin_of(trim_view(provider.endpoint.endpoint));
}

std::string foreign_status_url_text(const std::string& url, const std::string& endpoint_origin) {
  std::string origin = url_origin_of(url);
  if (origin.empty()) origin = std::string(text_char_prefix(url, 120));
  return "视频任务的状态查询地址（" + origin + "）不在已配置的视频服务（" + endpoint_origin +
         "）上：为保护视频服务的密钥，Zarvo 没有向它发出请求，已停止轮询。";
}

}  // namespace

Result<VideoProvider> video_provider_for(AppState& state, const Json& request,
                                         const std::optional<std::string>& provider_model) {
  ZARVO_TRY_ASSIGN(Json settings, read_app_settings(state));
  if (is_video_retalk_request(request, provider_model)) return Error{kRetalkNotAvailable};
  auto endpoint = resolve_video_endpoint(settings, request);
  std::optional<std::string> model = provider_model ? provider_model : endpoint ? endpoint->model : std::nullopt;
  if (!endpoint || !model) return Error{kNoProvider};
  return VideoProvider{*endpoint, *model};
}

bool video_on_official_service(std::string_view url) {
  return text_ascii_lower(url).find("/zarvo/v1") != std::string::npos;
}

std::string url_origin_of(std::string_view url) {
  auto scheme = url.find("://");
  if (scheme == std::string_view::npos) return "";
  return text_ascii_lower(url.substr(0, url.find('/', scheme + 3)));
}

Result<CurlJsonResponse> video_provider_exchange(const std::string& method, const std::string& url,
                                                 const VideoProvider& provider, std::optional<Json> body,
                                                 uint64_t timeout) {
  CurlJsonRequest request;
  request.method = method;
  request.url = url;
  // The key goes only to the configured endpoint's own origin.
  if (on_endpoint_origin(url, provider)) request.bearer_key = provider.endpoint.api_key;
  request.body = std::move(body);
  request.timeout_seconds = timeout;
  request.max_reply_bytes = kMostProviderReplyBytes;
  request.refresh_on_401 = video_on_official_service(url);
  return curl_json_request(request);
}

std::string video_http_failure(const std::string& url, const CurlJsonResponse& response) {
  return "[" + url + "] HTTP " + std::to_string(response.status) + " " + provider_response_preview(response.body);
}

VideoPollOutcome interpret_video_answer(const Json& answer) {
  const Json& node = provider_result_node(answer);
  if (node.is_object() && node.contains("b64_json") && node["b64_json"].is_string())
    return {VideoPollOutcome::Kind::Ready, answer, node["b64_json"].get<std::string>(), std::nullopt, std::nullopt};
  if (auto location = find_media_result_location(answer))
    return {VideoPollOutcome::Kind::Ready, answer, std::nullopt, *location, std::nullopt};
  std::string status = provider_task_status(answer);
  if (status.find("failed") != std::string::npos || status.find("error") != std::string::npos ||
      status.find("cancel") != std::string::npos)
    return {VideoPollOutcome::Kind::Failed, answer, std::nullopt, std::nullopt,
            provider_error_message(answer).value_or("video generation failed with status " + status)};
  if (!is_task_status_success(status))
    return {VideoPollOutcome::Kind::Pending, answer, std::nullopt, std::nullopt, std::nullopt};
  return {VideoPollOutcome::Kind::Failed, answer, std::nullopt, std::nullopt,
          "video generation succeeded but response did not include a downloadable video URL."};
}

Result<VideoPollOutcome> query_video_generation_task(const VideoProvider& provider, const std::string& task_id,
                                                     const std::optional<std::string>& status_url) {
  if (video_on_official_service(provider.endpoint.endpoint)) {
    std::string url = trim_trailing_slashes(trim_text(provider.endpoint.endpoint)) + "/videos/generations/tasks/query";
    auto response = video_provider_exchange("POST", url, provider,
                                            Json{{"model", provider.model}, {"taskId", task_id}, {"task_id", task_id}},
                                            kPollTimeoutSeconds);
    // The service answers 404 while the task is not known to it yet: still pending.
    if (!response.ok() || response->status == 404) return VideoPollOutcome{VideoPollOutcome::Kind::Pending, Json()};
    if (response->status < 200 || response->status > 299) return Error{video_http_failure(url, *response)};
    return interpret_video_answer(response->body);
  }
  std::string url = task_query_url(provider.endpoint.endpoint, task_id, status_url);
  // A status address kept with the job (a file in the workspace) is asked
  // only on the endpoint's own origin, where the key belongs; any other is
  // refused before a request is made, and the job says why.
  if (!on_endpoint_origin(url, provider))
    return VideoPollOutcome{VideoPollOutcome::Kind::Failed, Json(), std::nullopt, std::nullopt,
                            foreign_status_url_text(url, url_origin_of(provider.endpoint.endpoint))};
  ZARVO_TRY_ASSIGN(CurlJsonResponse response,
                   video_provider_exchange("GET", url, provider, std::nullopt, kPollTimeoutSeconds));
  if (response.status < 200 || response.status > 299) return Error{video_http_failure(url, response)};
  return interpret_video_answer(response.body);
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
  // Read again only with no link on its way: a link the agent's commands
  // swapped in for the video just written is no file of the library.
  auto digest = sha256_real_file_hex(absolute);
  if (digest.ok()) asset.content_hash = *digest;
  asset.relative_path = relative;
  asset.bound_manuscript_path = job.manuscript_path;
  asset.created_at = now_millis_text();
  asset.updated_at = asset.created_at;
  asset.absolute_path = absolute.string();
  asset.preview_url = path_to_file_url(absolute.string());
  asset.thumbnail_url = ensure_video_thumbnail(state, absolute.string());
  asset.exists = digest.ok();
  return asset;
}

// The asset and the work item that tells the user the video is ready, in one
// step, on the disk before the caller records its job completed: a kill in
// between cannot leave a completed job whose video the library lost.
Status save_generated_video_asset(AppState& state, const MediaAssetRecord& asset, const MediaJobRow& job,
                                  const std::string& relative, bool sequence) {
  std::string summary =
      sequence ? "Zarvo 已通过独立媒体 runtime 完成长视频拼接。" : "Zarvo 已通过独立媒体 runtime 完成视频生成。";
  WorkItemRecord item =
      new_work_item_record("video-generation", asset.title.value_or("视频生成"), summary, asset.prompt,
                           Json{{"jobId", job.job_id},
                                {"generationChannel", sequence ? "video.sequence" : "video-gen:generate"},
                                {"providerKey", job.provider_key},
                                {"relativePath", relative}},
                           2);
  auto saved = change_store(state, [&](AppStore& store) {
    store_list<MediaAssetRecord>(store).push_back(asset);
    store_list<WorkItemRecord>(store).push_back(item);
    return true;
  });
  if (!saved.ok()) return std::move(saved).take_error();
  ZARVO_TRY_STATUS(write_media_catalog(state));
  return wait_for_store_saved(state, kTypedChangeSaveLimit);
}

}  // namespace zarvo
