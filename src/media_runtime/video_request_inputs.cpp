// Reading video requests: retalk detection, the endpoint, local references.
#include "media_runtime/video_request_inputs.h"

#include <filesystem>

#include "ai_model_manager/route_resolution.h"
#include "app_state/settings_keys.h"
#include "core/value_excerpt.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "media_runtime/media_runtime_utils.h"
#include "official_support/official_realm.h"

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

Status missing_local_reference_error(std::string_view label, std::string_view value) {
  if (value.starts_with("http://") || value.starts_with("https://") || value.starts_with("data:") ||
      value.starts_with("file://"))
    return {};
  std::error_code ec;
  if (std::filesystem::exists(std::filesystem::path(std::string(value)), ec)) return {};
  return Error{"RESOURCE_RESOLUTION_FAILED: " + std::string(label) + " references " + backquoted(value) +
               ", but it was not found in the current session attachments, tool "
               "results, workspace, or media "
               "cache. Use an attached file resource instead of a bare filename."};
}

}  // namespace zarvo
