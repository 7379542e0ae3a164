// What the video tasks and job creation read of a video request: whether it
// is a VideoRetalk job, the video endpoint with its key and model, and the
// check that a bare local reference names an existing file.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "core/result.h"
#include "json/json_write.h"
#include "media_providers/reference_media.h"

namespace zarvo {

bool is_video_retalk_request(const Json& request, const std::optional<std::string>& model = std::nullopt);

struct VideoEndpoint {
  std::string endpoint;
  std::optional<std::string> api_key;
  std::optional<std::string> model;
};
// The video route, else the settings "video_endpoint", "video_api_key" (or
// "api_key") and "video_model"; a blank endpoint is the official API root.
std::optional<VideoEndpoint> resolve_video_endpoint(const Json& settings, const Json& request);

// The VideoRetalk service's endpoint and key (the official session's token
// for the official gateway).
struct VideoApiCredentials {
  std::string endpoint;
  std::optional<std::string> api_key;
};
VideoApiCredentials resolve_video_api_credentials(const Json& settings);
// The base cut to its API root, with the operation's path.
std::string media_service_url(std::string_view base, std::string_view operation);
// The VideoRetalk body of a request: remote video and audio, parameters,
// the billed duration and resolution.
Result<Json> parse_video_retalk_input(const Json& request);

// "RESOURCE_RESOLUTION_FAILED: <label> references `<value>`, but it was not
// found …" unless the value is a web, data or file URL or an existing
// absolute path (below `workspace_root`, a plain entry, never a link). An
// absolute path outside `workspace_root` that `gate` refuses is refused
// (kReferenceOutsideWorkspace and the value) before anything is looked at
// there, whether or not it exists.
Status missing_local_reference_error(std::string_view label, std::string_view value,
                                     const std::filesystem::path& workspace_root, const ReferenceFileGate& gate);

}  // namespace zarvo
