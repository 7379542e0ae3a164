// Reading video requests: retalk detection, the endpoint, local references.
#include "media_runtime/video_request_inputs.h"

#include <sys/stat.h>

#include <filesystem>

#include "ai_model_manager/route_resolution.h"
#include "app_state/settings_keys.h"
#include "core/value_excerpt.h"
#include "helpers/json_members.h"
#include "helpers/path_containment.h"
#include "helpers/text_basics.h"
#include "http_utils/http_helpers.h"
#include "media_runtime/media_runtime_utils.h"
#include "official_support/official_api.h"
#include "official_support/official_realm.h"
#include "official_support/official_session.h"
#include "session/session_attachment_paths.h"

namespace zarvo {

bool is_video_retalk_request(const Json& request, const std::optional<std::string>& model) {
  std::optional<std::string> name =
      model ? std::optional<std::string>(trim_text(*model)) : request_text(request, "model");
  if (name && text_ascii_lower(*name) == "videoretalk") return true;
  auto mode = first_request_text(request, {"generationMode", "generation_mode", "mediaMode"});
  if (!mode) return false;
  std::string lower = text_ascii_lower(*mode);
  return lower == "videoretalk" || lower == "video-retalk";
}

std::optional<VideoEndpoint> resolve_video_endpoint(const Json& settings, const Json& request) {
  VideoEndpoint out;
  if (auto route = resolve_route_model_config(settings, ModelRouteScope::Video, &request)) {
    out.endpoint = trim_text(route->base_url);
    out.api_key = route->api_key;
    if (!trim_text(route->model).empty()) out.model = trim_text(route->model);
  } else {
    out.endpoint = first_payload_text(settings, {settings_key::kVideoEndpoint}).value_or("");
    out.api_key = first_payload_text(settings, {"video_api_key", "api_key"});
    out.model = first_payload_text(settings, {settings_key::kVideoModel});
  }
  if (out.endpoint.empty()) out.endpoint = resolve_official_base_url(settings);
  return out;
}

VideoApiCredentials resolve_video_api_credentials(const Json& settings) {
  VideoApiCredentials out;
  auto route = resolve_route_model_config(settings, ModelRouteScope::Video, nullptr);
  std::string candidate;
  if (route && !trim_text(route->base_url).empty()) candidate = trim_text(route->base_url);
  else if (auto setting = first_payload_text(settings, {settings_key::kVideoEndpoint})) candidate = *setting;
  out.endpoint = candidate.empty() ? resolve_official_base_url(settings) : trim_trailing_slashes(candidate);
  bool gateway = is_official_request_url(settings, out.endpoint);
  std::optional<std::string> route_key = route ? route->api_key : std::nullopt;
  // The account's token and key go only where the user signed in.
  if (gateway) out.api_key = official_secret_for_url(settings, out.endpoint, official_session_access_token(settings));
  if (!out.api_key && route_key && !trim_text(*route_key).empty()) out.api_key = route_key;
  if (!out.api_key) out.api_key = first_payload_text(settings, {"video_api_key"});
  if (!out.api_key) out.api_key = official_secret_for_url(settings, out.endpoint, official_session_api_key(settings));
  if (!out.api_key) out.api_key = first_payload_text(settings, {"api_key"});
  return out;
}

std::string media_service_url(std::string_view base_in, std::string_view operation) {
  std::string base = trim_trailing_slashes(base_in);
  auto cut = base.find("/ai/video-retalk/");
  if (cut == std::string::npos) cut = base.find("/videos/");
  if (cut != std::string::npos) base = base.substr(0, cut);
  while (!base.empty() && base.back() == '/') base.pop_back();
  return base + std::string(operation);
}

namespace {

std::optional<std::string> retalk_url(const Json& request, const char* snake, const char* camel) {
  for (const char* key : {snake, camel}) {
    if (auto text = request_text(request, key)) return text;
    Json::json_pointer at(std::string("/input/") + key);
    if (request.is_object() && request.contains(at) && request[at].is_string()) return request[at].get<std::string>();
  }
  return std::nullopt;
}

}  // namespace

Result<Json> parse_video_retalk_input(const Json& request) {
  auto video = retalk_url(request, "video_url", "videoUrl");
  if (!video) return Error{"media.videoRetalk requires input.video_url or videoUrl"};
  auto audio = retalk_url(request, "audio_url", "audioUrl");
  if (!audio) return Error{"media.videoRetalk requires input.audio_url or audioUrl"};
  for (auto [url, name] : {std::pair{&*video, "video_url"}, std::pair{&*audio, "audio_url"}}) {
    std::string trimmed = trim_text(*url);
    if (trimmed.size() <= 6 || !(trimmed.starts_with("http://") || trimmed.starts_with("https://")))
      return Error{std::string("media.videoRetalk requires a remote ") + name +
                   "; upload local files before submitting VideoRetalk"};
    *url = trimmed;
  }
  const char* duration_key =
      request.is_object() && request.contains("duration_seconds") ? "duration_seconds" : "durationSeconds";
  auto duration = first_integer_field(request, {duration_key});
  if (!duration) return Error{"media.videoRetalk requires durationSeconds for billing"};
  if (*duration < 1) return Error{"media.videoRetalk durationSeconds must be positive"};
  auto resolution = request_text(request, "resolution");
  if (!resolution) return Error{"media.videoRetalk requires resolution for billing"};
  Json parameters =
      request.contains("parameters") && request["parameters"].is_object() ? request["parameters"] : Json::object();
  for (const char* key : {"video_extension", "videoExtension"})
    if (request.contains(key)) {
      if (request[key].is_boolean()) parameters["video_extension"] = request[key];
      break;
    }
  return Json{{"input", {{"video_url", *video}, {"audio_url", *audio}}},
              {"parameters", parameters},
              {"duration_seconds", *duration},
              {"resolution", *resolution}};
}

Status missing_local_reference_error(std::string_view label, std::string_view value,
                                     const std::filesystem::path& workspace_root, const ReferenceFileGate& gate) {
  if (value.starts_with("http://") || value.starts_with("https://") || value.starts_with("data:") ||
      value.starts_with("file://"))
    return {};
  // Outside the workspace the gate judges first, so a path the caller may
  // not reach is refused alike whether or not a file of the person's stands
  // there.
  const std::filesystem::path named = std::filesystem::path(std::string(value)).lexically_normal();
  const bool in_workspace = !workspace_root.empty() && named.is_absolute() &&
                            path_within_root(named.string(), workspace_root.lexically_normal().string());
  if (!in_workspace && named.is_absolute() && !gate(named).ok())
    return Error{std::string(kReferenceOutsideWorkspace) + std::string(value), ErrorKind::Refused};
  // A link the agent's commands left in the workspace counts as missing: the
  // answer must not tell whether the file it leads to is there.
  const std::optional<struct stat> info = local_entry_at(std::filesystem::path(std::string(value)), workspace_root);
  if (info && !S_ISLNK(info->st_mode)) return {};
  return Error{"RESOURCE_RESOLUTION_FAILED: " + std::string(label) + " references " + backquoted(value) +
               ", but it was not found in the current session attachments, tool "
               "results, workspace, or media "
               "cache. Use an attached file resource instead of a bare filename."};
}

}  // namespace zarvo
