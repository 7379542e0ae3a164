#include "tools/app_cli/video_analysis.h"

#include "ai_model_manager/route_resolution.h"
#include "app_state/app_state.h"
#include "app_state/workspace.h"
#include "file_refs/opened_files.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/text_encodings.h"
#include "helpers/text_paths.h"
#include "helpers/time_ids.h"
#include "helpers/file_hash.h"
#include "helpers/mime_type.h"
#include "helpers/folder_files.h"
#include "official_support/video_analysis.h"
#include "tools/app_cli/app_cli_result.h"
#include "tools/app_cli/media_file_admission.h"
#include "tools/app_cli/video_analysis_proxy.h"

namespace zarvo {

namespace fs = std::filesystem;

const char* const kVideoAnalysisSystemPrompt =
    "你是应用内部专用 Video Analysis Agent。\n"
    "你只负责根据提供的视频和用户指令输出结构化视频理解结果，不写最终发布文案，不冒充主聊天 agent。\n"
    "如果用户目标是识别字幕、提取字幕、转录、SRT、VTT、ASR 或口播文字，主 agent 应调用 media.transcribe；这不是 Video "
    "Analysis Agent 的职责。\n"
    "必须输出严格 JSON，字段包括：success, summary, transcript, scenes, highlights, editingSuggestions, warnings。\n"
    "scenes 每项应尽量包含 startSec, endSec, title, description, visualNotes, speechNotes, importance。\n"
    "highlights 每项应尽量包含 startSec, endSec, reason, suggestedUse。\n"
    "如果无法确认时间戳、画面或声音，必须写入 warnings，不要编造。\n"
    "如果指令要求剪口播、智能剪辑或精彩切片，只输出分析依据和剪辑建议，最终成稿由主 agent 完成。";

namespace {

constexpr const char* kAction = "video.analyze";
constexpr const char* kAgentRole = "Video Analysis Agent";

Error analysis_error(std::string_view code, const std::string& message, std::optional<Json> details = std::nullopt,
                     bool retryable = false) {
  return Error{app_cli_error_result(std::string(kAction), code, message, retryable, details)};
}

std::string compact_name(std::string_view name) { return text_ascii_lower(remove_white_space(name)); }

bool is_regular(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// A cached result is small; anything past this is no cache of ours.
constexpr uint64_t kCacheFileLimit = 16u << 20;

Json fallback_result(const std::string& answer) {
  return Json{{"success", true},
              {"summary", answer},
              {"scenes", Json::array()},
              {"highlights", Json::array()},
              {"editingSuggestions", Json::array()},
              {"warnings", {"Video Analysis Agent returned non-JSON text; wrapped as summary."}}};
}

}  // namespace

std::string video_analysis_user_prompt(std::string_view mode, std::string_view attachment_id,
                                       std::string_view video_path, std::string_view instruction) {
  return "请作为 Video Analysis Agent 分析这个视频。\n\nanalysisMode: " + std::string(mode) +
         "\nattachmentId: " + std::string(attachment_id) + "\nvideoPath: " + std::string(video_path) +
         "\ninstruction: " + std::string(instruction) + "\n\n只输出 JSON。";
}

std::string video_analysis_cache_key(std::string_view file_hash, uint64_t size, std::string_view mode,
                                     std::string_view model, std::string_view instruction) {
  return short_sha256_hex(std::string(file_hash) + "\n" + std::to_string(size) + "\n" + trim_text(mode) + "\n" +
                          trim_text(model) + "\n" + trim_text(instruction));
}

std::optional<Json> read_json_cache(const HeldFolder& folder, const std::string& name) {
  return read_json_beneath(folder, name, kCacheFileLimit);
}

void write_json_cache(const HeldFolder& folder, const std::string& name, const Json& value) {
  (void)folder.write_file(name, json_pretty_text(value));
}

std::optional<fs::path> resolve_loose_file_name(const fs::path& path) {
  const fs::path folder = path.parent_path();
  const std::string wanted = compact_name(path.filename().string());
  if (folder.empty() || wanted.empty()) return std::nullopt;
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return std::nullopt;
  std::optional<fs::path> found;
  for (const auto& entry : it) {
    if (!entry.is_regular_file(ec)) continue;
    if (compact_name(entry.path().filename().string()) != wanted) continue;
    if (found) return std::nullopt;
    found = entry.path();
  }
  return found;
}

uint64_t video_analysis_max_direct_bytes(const Json& settings) {
  const Json* value = find_member(settings, "video_analysis_max_direct_video_bytes");
  if (!value) return kDefaultMaxDirectVideoBytes;
  if (value->is_number_unsigned()) return std::min<uint64_t>(value->get<uint64_t>(), kMostDirectVideoBytes);
  if (value->is_number_integer() && value->get<int64_t>() >= 0)
    return std::min<uint64_t>(static_cast<uint64_t>(value->get<int64_t>()), kMostDirectVideoBytes);
  return kDefaultMaxDirectVideoBytes;
}

Result<Json> app_cli_video_analyze(AppState& state, const Json& payload) {
  auto reference = first_payload_text(payload, {"toolPath", "path", "workspaceRelativePath"});
  if (!reference) return analysis_error("FILE_UNAVAILABLE", "video.analyze requires payload.path or payload.toolPath");
  const std::string given = backslashes_to_slashes(*reference);
  fs::path path(given);
  if (!path.is_absolute()) {
    auto root = workspace_root(state);
    if (!root.ok()) return Error{root.error()};
    path = *root / path;
  }
  const std::string unavailable = "video file is not available: " + path.string();
  if (!is_regular(path))
    if (auto loose = resolve_loose_file_name(path)) path = *loose;
  // Only files the workspace, the window's scope or the attachments hold are
  // read; anything else answers as a missing file would.
  auto admitted = admit_local_media_file(state, path.string());
  if (!admitted.ok() || !is_regular(*admitted)) return analysis_error("FILE_UNAVAILABLE", unavailable);
  // The admitted file is opened once, with no link followed, and judged again
  // where it lies: what is hashed, encoded and sent is that file, whatever
  // the name leads to since.
  auto opened = open_real_path(*admitted);
  if (!opened.ok()) return analysis_error("FILE_UNAVAILABLE", opened.error());
  if (!*opened) return analysis_error("FILE_UNAVAILABLE", unavailable);
  if (auto judged = admit_local_media_file(state, (*opened)->real_path.string());
      !judged.ok() || *judged != (*opened)->real_path)
    return analysis_error("FILE_UNAVAILABLE", unavailable);
  const OpenedFile source_file = std::move(**opened);
  const fs::path source = *admitted;
  std::error_code ec;
  const uint64_t source_size = source_file.size;

  auto settings = read_app_settings(state);
  if (!settings.ok()) return Error{settings.error()};
  auto route = resolve_route_model_config(*settings, ModelRouteScope::VideoAnalysis, nullptr);
  ModelEndpoint endpoint;
  if (route && !is_blank(route->base_url)) endpoint.base_url = route->base_url;
  else
    endpoint.base_url = json_non_empty_string(*settings, "video_analysis_endpoint")
                            .value_or(json_non_empty_string(*settings, "api_endpoint").value_or(""));
  if (route && !is_blank(route->model)) endpoint.model = route->model;
  else endpoint.model = json_non_empty_string(*settings, "video_analysis_model").value_or("");
  if (is_blank(endpoint.base_url) || is_blank(endpoint.model))
    return analysis_error("MISSING_VIDEO_MODEL", "Video Analysis Agent 缺少 endpoint 或模型名。",
                          Json{{"agentRole", kAgentRole},
                               {"requiredSettings", {"video_analysis_endpoint", "video_analysis_model"}}});
  if (route && route->api_key) endpoint.api_key = route->api_key;
  else if (auto key = json_non_empty_string(*settings, "video_analysis_api_key")) endpoint.api_key = key;
  else endpoint.api_key = json_non_empty_string(*settings, "api_key");
  if (route && !is_blank(route->protocol)) endpoint.protocol = route->protocol;
  else
    endpoint.protocol = json_non_empty_string(*settings, "video_analysis_protocol")
                            .value_or(detect_provider_protocol(endpoint.base_url, std::nullopt, std::nullopt));
  const uint64_t max_bytes = video_analysis_max_direct_bytes(*settings);

  if (source_size == 0)
    return analysis_error("FILE_UNAVAILABLE", "video file is empty", Json{{"path", source.string()}});
  // The kind is the source's: a proxy's ".mp4" would let any large file be
  // encoded first.
  if (MimeGuess kind = guess_mime_type(source); kind.kind != "video")
    return analysis_error("UNSUPPORTED_MEDIA", "video.analyze 只接受视频文件。",
                          Json{{"kind", kind.kind}, {"path", source.string()}});

  fs::path analysed = source;
  uint64_t analysed_size = source_size;
  // What is read: the source's descriptor, or the proxy's, opened inside the
  // workspace.
  fs::path read_from = opened_file_name(source_file);
  const OpenedFile* sent_file = &source_file;
  std::optional<OpenedFile> proxy_file;
  Json proxy = nullptr;
  if (source_size > max_bytes) {
    auto made = make_video_analysis_proxy(state, source, source_file, source_size, max_bytes, kProxyRungTimeLimit);
    if (!made.ok()) return Error{made.error()};
    auto root = workspace_root(state);
    if (!root.ok()) return Error{root.error()};
    auto proxy_opened = open_file_beneath(*made, {*root});
    if (!proxy_opened.ok() || !*proxy_opened)
      return analysis_error("FILE_UNAVAILABLE",
                            "video analysis proxy is not available: " +
                                (proxy_opened.ok() ? std::string("not a file of the workspace") : proxy_opened.error()),
                            Json{{"path", made->string()}});
    proxy_file = std::move(**proxy_opened);
    analysed_size = proxy_file->size;
    read_from = opened_file_name(*proxy_file);
    sent_file = &*proxy_file;
    analysed = *made;
    proxy = Json{{"path", analysed.string()},
                 {"size", analysed_size},
                 {"maxBytes", max_bytes},
                 {"sourceSize", source_size},
                 {"generated", true}};
  }
  if (MimeGuess kind = guess_mime_type(analysed); kind.kind != "video")
    return analysis_error("UNSUPPORTED_MEDIA", "video.analyze 只接受视频文件。",
                          Json{{"kind", kind.kind}, {"path", analysed.string()}});
  const std::string mime =
      replace_all(first_payload_text(payload, {"mimeType"}).value_or("video/*"), "video/*", "video/mp4");
  // The hash is streamed; the bytes are held only when they are sent.
  auto digest = sha256_file_hex(read_from);
  if (!digest.ok()) return analysis_error("FILE_UNAVAILABLE", digest.error());

  const std::string mode = first_payload_text(payload, {"mode"}).value_or("summary");
  const std::string instruction = first_payload_text(payload, {"instruction"}).value_or("");
  const std::optional<std::string> attachment_id = first_payload_text(payload, {"attachmentId"});

  std::string file_hash = digest->substr(0, 16);
  std::string cache_key = video_analysis_cache_key(file_hash, analysed_size, mode, endpoint.model, instruction);
  // The cache folder is held before anything is sent: a link in its place is
  // refused here, and the result is written where it was read from.
  auto cache_folder = held_workspace_folder(state, fs::path(".zarvo") / "video-analysis-cache");
  if (!cache_folder.ok()) return Error{cache_folder.error(), cache_folder.error_kind()};
  std::string cache_name = cache_key + ".json";
  fs::path cache_path = cache_folder->shown(cache_name);
  if (auto cached = read_json_cache(*cache_folder, cache_name)) {
    if (cached->is_object()) {
      (*cached)["cacheHit"] = true;
      (*cached)["cachePath"] = cache_path.string();
    }
    return *cached;
  }

  auto bytes = read_opened_file(*sent_file, max_bytes);
  if (!bytes.ok()) return analysis_error("FILE_UNAVAILABLE", bytes.error());
  // A file changed since it was hashed is stored under what is sent.
  if (std::string sent_hash = short_sha256_hex(*bytes); sent_hash != file_hash || bytes->size() != analysed_size) {
    file_hash = sent_hash;
    analysed_size = bytes->size();
    cache_key = video_analysis_cache_key(file_hash, analysed_size, mode, endpoint.model, instruction);
    cache_name = cache_key + ".json";
    cache_path = cache_folder->shown(cache_name);
  }
  const std::string user_prompt =
      video_analysis_user_prompt(mode, attachment_id.value_or(""), source.string(), instruction);
  auto answer = analyze_video_at_endpoint(endpoint, kVideoAnalysisSystemPrompt, user_prompt,
                                          VideoInput{mime, encode_base64(*bytes)});
  if (!answer.ok())
    return analysis_error(
        "PROVIDER_ERROR", answer.error(),
        Json{{"agentRole", kAgentRole}, {"modelName", endpoint.model}, {"protocol", endpoint.protocol}}, true);
  std::optional<Json> parsed = extract_json_from_text(*answer);
  Json result = {{"analysisId", timestamped_id("video-analysis")},
                 {"cacheHit", false},
                 {"cacheKey", cache_key},
                 {"cachePath", cache_path.string()},
                 {"agentRole", kAgentRole},
                 {"modelName", endpoint.model},
                 {"source",
                  {{"attachmentId", attachment_id ? Json(*attachment_id) : Json(nullptr)},
                   {"path", source.string()},
                   {"mimeType", mime},
                   {"size", source_size},
                   {"fileHash", file_hash},
                   {"analysisPath", analysed.string()},
                   {"analysisSize", analysed_size},
                   {"proxy", proxy}}},
                 {"mode", mode},
                 {"result", parsed ? *parsed : fallback_result(*answer)},
                 {"createdAt", now_millis_text()}};
  write_json_cache(*cache_folder, cache_name, result);
  return result;
}

}  // namespace zarvo
