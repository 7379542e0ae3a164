// The video tasks' side of their provider: which endpoint, key and model a
// request uses, one JSON exchange, the reading of a status answer, and the
// storing of a finished video as a media asset with its done work item.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app_state/app_state.h"
#include "core/result.h"
#include "http_utils/curl_json.h"
#include "json/json_write.h"
#include "media_runtime/media_job_records.h"
#include "media_runtime/video_request_inputs.h"
#include "records/media_asset_records.h"

namespace zarvo {

struct VideoProvider {
  VideoEndpoint endpoint;
  std::string model;
};

// The endpoint and model for a request ("video generation requires a
// configured video provider" without one).
Result<VideoProvider> video_provider_for(AppState& state, const Json& request,
                                         const std::optional<std::string>& provider_model);
bool video_on_official_service(std::string_view url);
std::string url_origin_of(std::string_view url);
Result<CurlJsonResponse> video_provider_exchange(const std::string& method, const std::string& url,
                                                 const VideoProvider& provider, std::optional<Json> body,
                                                 uint64_t timeout);
std::string video_http_failure(const std::string& url, const CurlJsonResponse& response);

struct VideoPollOutcome {
  enum class Kind { Ready, Failed, Pending } kind;
  Json response;
  std::optional<std::string> inline_base64, download_url, message;
};

VideoPollOutcome interpret_video_answer(const Json& answer);
Result<VideoPollOutcome> query_video_generation_task(const VideoProvider& provider, const std::string& task_id,
                                                     const std::optional<std::string>& status_url);

// "generated/media-<the job id's digits>.mp4".
std::string video_relative_path(const std::string& job_id);
MediaAssetRecord video_asset_of(AppState& state, const MediaJobRow& job, const std::string& relative,
                                const std::filesystem::path& absolute);
// The asset and its done work item in one step (`sequence`: the joined
// video of a sequence), then the catalog.
Status save_generated_video_asset(AppState& state, const MediaAssetRecord& asset, const MediaJobRow& job,
                                  const std::string& relative, bool sequence);

}  // namespace zarvo
