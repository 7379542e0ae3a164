// The direct generation channels.
#include "commands/generation/generate_direct.h"

#include <cstdio>
#include <thread>

#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "app_state/workspace.h"
#include "auth/auth_state_sync.h"
#include "events/runtime_events.h"
#include "core/cancel_scope.h"
#include "helpers/json_members.h"
#include "helpers/request_payload.h"
#include "helpers/text_basics.h"
#include "helpers/text_encodings.h"
#include "helpers/text_paths.h"
#include "helpers/time_ids.h"
#include "helpers/time_texts.h"
#include "helpers/file_hash.h"
#include "helpers/work_item.h"
#include "http_utils/curl_json.h"
#include "logging/redaction.h"
#include "media_providers/image_generation.h"
#include "media_providers/image_generation_run.h"
#include "media_providers/image_plan_items.h"
#include "media/media_catalog.h"
#include "media_providers/reference_file_gate.h"
#include "media_providers/reference_media.h"
#include "media_providers/video_task_status.h"
#include "media/video_thumbnail.h"
#include "media_runtime/job_cancel_watch.h"
#include "media_runtime/media_job_control.h"
#include "media_runtime/video_generation_body.h"
#include "media_runtime/video_request_inputs.h"
#include "session/session_attachment_paths.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr const char* kDoneSummary = "Zarvo 已通过已配置 endpoint 执行真实生成。";
constexpr const char* kPlaceholderSummary = "Zarvo 已保存生成请求；当前缺少可用 provider 配置，仅生成了本地占位产物。";
constexpr int kMostPolls = 120;
constexpr std::chrono::seconds kPollPause{3};
// A finished video fetched directly from the provider's own origin.
constexpr DirectFetchLimits kVideoFetchLimits{2ull << 30, std::chrono::minutes(10)};

// Whether a direct channel skips the media job runtime.
struct DirectGenerationSwitch {
  bool runtime_bypass = false;

  static constexpr std::string_view record_name = "DirectGenerationSwitch";
  static constexpr bool record_defaults = true;
  template <class Self = DirectGenerationSwitch>
  static constexpr auto record_fields() {
    return std::tuple{field("runtimeBypass", &Self::runtime_bypass)};
  }
};

bool bypasses_runtime(const Json& payload) {
  return read_lenient_payload<DirectGenerationSwitch>(payload).runtime_bypass;
}

// What a direct video generation reads from its payload itself; the
// provider's body, the endpoint and the product binding read the payload
// whole. Where two keys name one thing, the first that holds a text counts.
struct DirectVideoRequest {
  std::optional<int64_t> count;
  std::optional<std::string> generation_mode;
  std::optional<std::string> model;
  std::optional<int64_t> duration_seconds;
  Json reference_images;
  std::optional<std::string> project_id;
  std::optional<std::string> prompt;
  std::optional<std::string> title;
  std::optional<std::string> provider;
  std::optional<std::string> provider_template;
  std::optional<std::string> aspect_ratio;
  std::optional<std::string> size;
  std::optional<std::string> quality;
  std::optional<std::string> tool_name;
  std::optional<std::string> session_id;
  std::optional<std::string> session_id_snake;
  std::optional<std::string> tool_call_id;
  std::optional<std::string> tool_call_id_snake;

  static constexpr std::string_view record_name = "DirectVideoRequest";
  static constexpr bool record_defaults = true;
  template <class Self = DirectVideoRequest>
  static constexpr auto record_fields() {
    return std::tuple{field("count", &Self::count),
                      field("generationMode", &Self::generation_mode),
                      field("model", &Self::model),
                      field("durationSeconds", &Self::duration_seconds),
                      field("referenceImages", &Self::reference_images),
                      field("projectId", &Self::project_id),
                      field("prompt", &Self::prompt),
                      field("title", &Self::title),
                      field("provider", &Self::provider),
                      field("providerTemplate", &Self::provider_template),
                      field("aspectRatio", &Self::aspect_ratio),
                      field("size", &Self::size),
                      field("quality", &Self::quality),
                      field("toolName", &Self::tool_name),
                      field("sessionId", &Self::session_id),
                      field("session_id", &Self::session_id_snake),
                      field("toolCallId", &Self::tool_call_id),
                      field("tool_call_id", &Self::tool_call_id_snake)};
  }
};


Status save_generated_assets(AppState& state, const std::vector<MediaAssetRecord>& assets, const char* channel,
                             bool image, const std::optional<std::string>& title,
                             const std::optional<std::string>& prompt, const std::optional<std::string>& project_id,
                             bool used_endpoint) {
  Json metadata = nullptr;
  if (project_id) {
    metadata =
        Json{{"projectId", *project_id}, {"generationChannel", channel}, {"usedConfiguredEndpoint", used_endpoint}};
    if (image) metadata["batchCount"] = assets.size();
  }
  WorkItemRecord item =
      new_work_item_record(image ? "image-generation" : "video-generation",
                           title.value_or(image ? "图片生成" : "视频生成"),
                           std::string(used_endpoint ? kDoneSummary : kPlaceholderSummary), prompt, metadata, 2);
  auto saved = change_store(state, [&](AppStore& store) {
    auto& list = store_list<MediaAssetRecord>(store);
    list.insert(list.end(), assets.begin(), assets.end());
    store_list<WorkItemRecord>(store).push_back(item);
    return true;
  });
  if (!saved.ok()) return std::move(saved).take_error();
  return {};
}

Json assets_reply(const char* kind, const std::vector<MediaAssetRecord>& assets) {
  Json list = Json::array();
  for (const auto& asset : assets) list.push_back(record_to_value(asset));
  return Json{{"success", true}, {"kind", kind}, {"assets", std::move(list)}};
}

// Progress of the video road: a "[video-gen] " line, and a tool update of the
// calling tool when the request names one.
struct VideoProgress {
  const AppState& state;
  std::string tool_name;
  std::optional<std::string> session_id;
  std::optional<std::string> tool_call_id;
  std::string label;

  void report(std::string_view message) const {
    std::string text = trim_text(label + "：" + std::string(message));
    if (text.empty()) return;
    std::string line = redact_text("[video-gen] " + text, text.size() + 64);
    std::fprintf(stdout, "%s\n", line.c_str());
    std::fflush(stdout);
    if (tool_call_id) emit_runtime_tool_update(state, session_id, *tool_call_id, tool_name, text);
  }
};

Result<CurlJsonResponse> send_json(const std::string& method, const std::string& url,
                                   const std::optional<std::string>& key, std::optional<Json> body) {
  CurlJsonRequest request;
  request.method = method;
  request.url = url;
  request.bearer_key = key;
  request.body = std::move(body);
  request.refresh_on_401 = true;
  request.transport_retry = true;
  auto response = curl_json_request(request);
  if (!response.ok()) return Error{"[" + url + "] " + response.error()};
  return response;
}

std::string http_error(const std::string& url, uint16_t status, const Json& body) {
  return "[" + url + "] HTTP " + std::to_string(status) + " " + provider_response_preview(body);
}

std::optional<std::pair<std::string, std::string>> find_task_id(const Json& answer) {
  for (const char* pointer : {"/task_id", "/taskId", "/data/task_id", "/data/taskId", "/output/task_id",
                              "/output/taskId", "/data/id", "/id"}) {
    if (!answer.is_object()) break;
    Json::json_pointer ptr(pointer);
    if (!answer.contains(ptr)) continue;
    const Json& value = answer.at(ptr);
    std::string text = value.is_string()           ? trim_text(value.get_ref<const std::string&>())
                       : value.is_number_integer() ? value.dump()
                                                   : "";
    if (!text.empty()) return std::pair{text, std::string(pointer)};
  }
  return std::nullopt;
}

std::string source_name(std::string pointer) {
  if (!pointer.empty() && pointer.front() == '/') pointer.erase(0, 1);
  return replace_all(pointer, "/", ".");
}

std::optional<std::string> find_status_url(const Json& answer) {
  for (const char* pointer : {"/status_url", "/statusUrl", "/data/status_url", "/data/statusUrl"}) {
    if (!answer.is_object()) break;
    Json::json_pointer ptr(pointer);
    if (answer.contains(ptr) && answer.at(ptr).is_string() && !is_blank(answer.at(ptr).get_ref<const std::string&>()))
      return trim_text(answer.at(ptr).get_ref<const std::string&>());
  }
  return std::nullopt;
}

Result<std::string> poll_video_task(const VideoProgress& progress, const VideoEndpoint& endpoint,
                                    const std::string& model, const std::string& task_id,
                                    const std::optional<std::string>& status_url) {
  bool official = is_official_api_url(endpoint.endpoint);
  std::string url = official ? endpoint_with_path(endpoint.endpoint, "/videos/generations/tasks/query")
                             : task_query_url(endpoint.endpoint, task_id, status_url);
  progress.report(official ? "开始轮询 provider 任务状态（POST /videos/generations/tasks/query）。"
                           : "开始轮询 provider 任务状态（GET " + url + "）。");
  std::optional<std::string> last_error;
  for (int n = 1; n <= kMostPolls; ++n) {
    // The pause ends early when the calling turn is stopped: nothing is written then.
    for (auto waited = std::chrono::milliseconds(0); waited < kPollPause; waited += std::chrono::milliseconds(100)) {
      if (cancel_requested()) return Error{std::string("video generation ") + kWorkStoppedText, ErrorKind::Cancelled};
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::string poll = "poll#" + std::to_string(n);
    auto response = official ? send_json("POST", url, endpoint.api_key,
                                         Json{{"model", model}, {"taskId", task_id}, {"task_id", task_id}})
                             : send_json("GET", url, endpoint.api_key, std::nullopt);
    if (!response.ok()) {
      last_error = official ? response.error() : response.error().substr(url.size() + 3);
      progress.report(poll + " api_error=" + *last_error);
      continue;
    }
    if (response->status < 200 || response->status >= 300) {
      std::string error = http_error(url, response->status, response->body);
      progress.report(poll + " api_error=" + error);
      if (official && response->status == 404) {
        last_error = error;
        continue;
      }
      return Error{error};
    }
    const Json& answer = response->body;
    if (auto status = provider_task_status_with_source(answer))
      progress.report(poll + " api_status[" + status->second + "]=" + status->first);
    else progress.report(poll + " api_status=<missing>");
    if (auto media = find_media_url(answer)) {
      progress.report(poll + " media_url_ready=true");
      return *media;
    }
    std::string status = provider_task_status(answer);
    if (status.find("failed") != std::string::npos || status.find("error") != std::string::npos ||
        status.find("cancel") != std::string::npos) {
      std::string error = provider_error_message(answer).value_or("video generation failed with status " + status);
      progress.report("provider 任务失败：" + error);
      return Error{error};
    }
    if (is_task_status_success(status)) {
      std::string error = "video generation succeeded but response did not include a video URL";
      progress.report("provider 任务缺少产物：" + error);
      return Error{error};
    }
  }
  std::string error = last_error.value_or("video generation timed out after 360 seconds (task_id=" + task_id + ")");
  progress.report("轮询超时：" + error);
  return Error{error};
}

Result<MediaAssetRecord> one_video(AppState& state, const Json& payload, const DirectVideoRequest& request,
                                   const std::optional<VideoEndpoint>& endpoint, const fs::path& media_dir, size_t n,
                                   size_t count, VideoProgress& progress, const ReferenceFileGate& gate) {
  std::string relative = "generated/media-" + std::to_string(now_millis()) + "-" + std::to_string(n) + ".mp4";
  fs::path path = media_dir / relative;
  if (!endpoint) return Error{"video generation requires a configured video provider"};
  progress.label = count == 1 ? "视频任务" : "第 " + std::to_string(n) + "/" + std::to_string(count) + " 个视频";
  std::string mode = request.generation_mode.value_or("text-to-video");
  std::string model = request.model.value_or(endpoint->model.value_or(""));
  int64_t duration = request.duration_seconds.value_or(5);
  size_t ref_count = request.reference_images.is_array() ? request.reference_images.size() : 0;
  progress.report("开始请求 provider，mode=" + mode + "，model=" + model + "，duration=" + std::to_string(duration) +
                  "s，referenceImages=" + std::to_string(ref_count) + "。");
  std::string url = endpoint_with_path(endpoint->endpoint, "/videos/generations/async");
  auto body = build_video_generation_body(endpoint->endpoint, model, payload, gate);
  if (!body.ok()) {
    progress.report("提交 provider 请求失败：" + body.error());
    return Error{body.error()};
  }
  auto submitted = send_json("POST", url, endpoint->api_key, std::move(body).value());
  if (submitted.ok() && (submitted->status < 200 || submitted->status >= 300))
    submitted = Error{http_error(url, submitted->status, submitted->body)};
  if (!submitted.ok()) {
    progress.report("提交 provider 请求失败：" + submitted.error());
    return Error{submitted.error()};
  }
  const Json& answer = submitted->body;
  auto task = find_task_id(answer);
  if (task) {
    progress.report("create_response task_id[" + source_name(task->second) + "]=" + task->first);
  } else {
    progress.report("create_response task_id=<missing>");
    progress.report("create_response body=" + json_value_preview(answer));
  }
  if (auto status = provider_task_status_with_source(answer))
    progress.report("create_response api_status[" + status->second + "]=" + status->first);
  auto status_url = find_status_url(answer);
  if (status_url) progress.report("create_response status_url=" + *status_url);

  const Json& part = result_payload(answer);
  std::string bytes;
  if (const Json* inline_data = find_member(part, "b64_json"); inline_data && inline_data->is_string()) {
    progress.report("provider 已直接返回视频数据，正在写入媒体库。");
    ZARVO_TRY_ASSIGN(bytes, decode_base64_lenient(inline_data->get<std::string>()));
  } else {
    std::optional<std::string> media = find_media_url(answer);
    if (media) {
      progress.report("provider 已直接返回视频地址，跳过轮询。");
    } else {
      if (!task) return Error{"video generation response did not include a task id"};
      std::string key = source_name(task->second);
      progress.report("provider 已创建异步任务，task_id=" + task->first + "，来源字段=" + key + "。");
      if (key == "id")
        progress.report("provider 只返回了通用 id 字段，当前按 task_id 继续轮询；如果后续异常，这里是首要怀疑点。");
      ZARVO_TRY_ASSIGN(std::string polled, poll_video_task(progress, *endpoint, model, task->first, status_url));
      media = polled;
    }
    progress.report("任务已完成，开始下载视频结果。");
    auto fetched = http_get_bytes(*media, endpoint->endpoint, kVideoFetchLimits);
    if (!fetched.ok()) {
      progress.report("下载生成结果失败：" + fetched.error());
      return Error{fetched.error()};
    }
    bytes = std::move(fetched->bytes);
  }
  // Written beneath media/generated held: a link in place of it, or of the
  // media folder, is refused, never written through.
  ZARVO_TRY_ASSIGN(HeldFolder generated, held_workspace_folder(state, "media/generated"));
  ZARVO_TRY_STATUS(generated.write_file(path.filename(), bytes));
  auto thumbnail = ensure_video_thumbnail(state, path.string());
  progress.report("已写入媒体库 " + path.string() + "。");

  MediaAssetRecord record;
  record.id = "media-" + std::to_string(now_millis());
  record.source = "generated";
  record.project_id = request.project_id;
  Json binding = product_binding_of_image_request(payload, record.project_id);
  if (!binding.is_null()) record.product_binding = std::move(binding);
  const std::optional<std::string>& prompt = request.prompt;
  record.title = request.title;
  if (!record.title && prompt) record.title = std::string(text_char_prefix(*prompt, 24));
  if (record.title && count >= 2) *record.title += " " + std::to_string(n);
  record.prompt = prompt;
  record.provider = request.provider;
  record.provider_template = request.provider_template;
  record.model = request.model;
  record.aspect_ratio = request.aspect_ratio;
  record.size = request.size;
  record.quality = request.quality;
  set_generated_file_facts(record, path, relative, "video/mp4");
  record.thumbnail_url = thumbnail;
  return record;
}

Result<Json> generate_video_direct(AppState& state, const Json& payload) {
  DirectVideoRequest request = read_lenient_payload<DirectVideoRequest>(payload);
  int64_t count = 1;
  if (request.count) count = std::clamp<int64_t>(*request.count, 1, 4);
  ZARVO_TRY_ASSIGN(Json stored, read_app_settings(state));
  Json settings = settings_with_auth_state(state, stored);
  std::optional<VideoEndpoint> endpoint = resolve_video_endpoint(settings, payload);
  // Without a model nothing is configured, whatever endpoint the resolver fell back to.
  if (endpoint && !endpoint->model && !request.model) endpoint.reset();
  VideoProgress progress{state, request.tool_name.value_or("workflow"),
                         first_given(request.session_id, request.session_id_snake),
                         first_given(request.tool_call_id, request.tool_call_id_snake), "视频任务"};
  ZARVO_TRY_ASSIGN(fs::path media_dir, workspace_media_dir(state));
  ReferenceFileGate gate = workspace_file_gate(state, attachment_search_folders(state).folders);
  std::vector<MediaAssetRecord> assets;
  for (int64_t n = 1; n <= count; ++n) {
    if (cancel_requested()) return Error{std::string("video generation ") + kWorkStoppedText, ErrorKind::Cancelled};
    ZARVO_TRY_ASSIGN(MediaAssetRecord record,
                     one_video(state, payload, request, endpoint, media_dir, n, count, progress, gate));
    assets.push_back(std::move(record));
  }
  ZARVO_TRY_STATUS(save_generated_assets(state, assets, "video-gen:generate", false, request.title, request.prompt,
                                         request.project_id, true));
  ZARVO_TRY_STATUS(write_media_catalog(state));
  return assets_reply("generated-videos", assets);
}

}  // namespace

Result<Json> image_gen_generate(AppState& state, const Json& payload) {
  if (!bypasses_runtime(payload)) return generate_via_media_job(state, "image-gen:generate", payload);
  Result<ImageRunResult> generated = [&] {
    // The program's end stops a stalled provider.
    JobCancelWatch watch(state, "");
    return generate_images(state, payload);
  }();
  ZARVO_TRY_ASSIGN(ImageRunResult run, std::move(generated));
  ZARVO_TRY_STATUS(save_generated_assets(state, run.assets, "image-gen:generate", true, run.title, run.prompt,
                                         run.project_id, run.used_configured_endpoint));
  ZARVO_TRY_STATUS(write_media_catalog(state));
  return assets_reply("generated-images", run.assets);
}

Result<Json> video_gen_generate(AppState& state, const Json& payload) {
  if (!bypasses_runtime(payload)) return generate_via_media_job(state, "video-gen:generate", payload);
  JobCancelWatch watch(state, "");
  return generate_video_direct(state, payload);
}

}  // namespace zarvo
