// The image endpoint, its generation request and the saving of its answer.
#include "media/image_generation.h"

#include "ai_model_manager/route_resolution.h"
#include "app_state/settings_keys.h"
#include "helpers/file_utils.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/text_encodings.h"
#include "http_utils/checked_download.h"
#include "http_utils/curl_json.h"
#include "http_utils/http_helpers.h"
#include "official_support/official_realm.h"

namespace zarvo {

namespace fs = std::filesystem;
using namespace settings_key;

namespace {

constexpr uint64_t kImageRequestTimeoutSeconds = 300;
constexpr uint64_t kImageReplyMaxBytes = 64ull << 20;
constexpr uint64_t kImageDownloadMaxBytes = 20ull << 20;
constexpr std::chrono::milliseconds kImageDownloadTimeLimit{20000};

std::optional<std::string> first_setting(const Json& settings, std::initializer_list<std::string_view> keys) {
  return first_payload_text(settings, keys);
}

}  // namespace

std::optional<ImageEndpoint> resolve_image_endpoint(const Json& settings) {
  ImageEndpoint out;
  if (auto route = resolve_route_model_config(settings, ModelRouteScope::Image, nullptr)) {
    out.endpoint = trim_text(route->base_url);
    out.model = trim_text(route->model);
    out.api_key = route->api_key;
    out.provider = route->image_provider.value_or("openai-compatible");
    out.provider_template = route->image_provider_template.value_or("openai-images");
  } else {
    out.endpoint = first_setting(settings, {kImageEndpoint, kApiEndpoint}).value_or("");
    out.api_key = first_setting(settings, {kImageApiKey, kApiKey});
    out.model = first_setting(settings, {kImageModel}).value_or("");
    out.provider = first_setting(settings, {kImageProvider}).value_or("openai-compatible");
    out.provider_template = first_setting(settings, {kImageProviderTemplate}).value_or("openai-images");
  }
  if (out.endpoint.empty() || out.model.empty()) return std::nullopt;
  return out;
}

Result<Json> image_provider_request(const Json& settings, const ImageEndpoint& endpoint, const std::string& model,
                                    const Json& input) {
  if (!is_official_request_url(settings, endpoint.endpoint)) return Error{"image provider not available"};
  Json body{{"model", model},
            {"prompt", input.value("prompt", "")},
            {"n", 1},
            {"response_format", "b64_json"},
            {"aspectRatio", input.value("aspectRatio", "3:4")}};
  if (input.contains("quality") && input["quality"].is_string()) body["quality"] = input["quality"];
  if (input.contains("referenceImages") && input["referenceImages"].is_array()) {
    body["images"] = input["referenceImages"];
    body["generationMode"] = input.value("generationMode", "reference-guided");
  }
  CurlJsonRequest request;
  request.method = "POST";
  request.url = trim_trailing_slashes(endpoint.endpoint) + "/images/generations";
  request.bearer_key = endpoint.api_key;
  request.body = std::move(body);
  request.timeout_seconds = kImageRequestTimeoutSeconds;
  request.max_reply_bytes = kImageReplyMaxBytes;
  ZARVO_TRY_ASSIGN(CurlJsonResponse response, curl_json_request(request));
  if (response.status < 200 || response.status >= 300)
    return Error{"image provider request failed: HTTP " + std::to_string(response.status) + " " +
                 output_for_log(response.body.is_string() ? response.body.get<std::string>() : response.body.dump())};
  return response.body;
}

Json result_payload(const Json& answer) {
  if (answer.is_object()) {
    auto data = answer.find("data");
    if (data != answer.end() && data->is_array() && !data->empty()) return *data;
    for (const char* key : {"result", "output", "predictions"})
      if (auto it = answer.find(key); it != answer.end()) return *it;
  }
  return answer;
}

Status download_generated_image(const std::string& url, const fs::path& target) {
  return checked_download(url, target, kImageDownloadMaxBytes, kImageDownloadTimeLimit);
}

Status extract_generated_image(const fs::path& path, const Json& result) {
  const Json& part = result.is_array() && !result.empty() ? result.front() : result;
  for (const char* key : {"b64_json", "b64", "base64", "image_base64", "imageBase64"}) {
    auto text = json_non_empty_string(part, key);
    if (!text) continue;
    std::string_view data = *text;
    if (starts_with(data, "data:")) data = data.substr(std::min(data.size(), data.find(',') + 1));
    ZARVO_TRY_ASSIGN(std::string bytes, decode_base64_lenient(data));
    ZARVO_TRY_STATUS(ensure_parent_dir(path));
    return write_text_file(path, bytes);
  }
  if (auto url = json_non_empty_string(part, "url")) {
    ZARVO_TRY_STATUS(ensure_parent_dir(path));
    if (starts_with(*url, "data:")) {
      std::string_view data = *url;
      ZARVO_TRY_ASSIGN(std::string bytes, decode_base64_lenient(data.substr(std::min(data.size(), data.find(',') + 1))));
      return write_text_file(path, bytes);
    }
    return download_generated_image(*url, path);
  }
  return Error{"image generation response contained neither b64_json nor url"};
}

}  // namespace zarvo
