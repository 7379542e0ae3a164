// DashScope image generation.
#include "media_providers/dashscope_images.h"

#include <thread>

#include "core/cancel_scope.h"
#include "helpers/text_basics.h"
#include "helpers/text_bounds.h"
#include "helpers/text_encodings.h"
#include "http_utils/curl_json.h"
#include "http_utils/http_helpers.h"
#include "http_utils/web_url.h"
#include "media_providers/image_payload_options.h"
#include "media_providers/image_request_helpers.h"

namespace zarvo {

namespace {

constexpr std::string_view kImageGeneration = "/api/v1/services/aigc/image-generation/generation";
constexpr std::string_view kMultimodal = "/api/v1/services/aigc/multimodal-generation/generation";
constexpr std::string_view kImage2Image = "/api/v1/services/aigc/image2image/image-synthesis";
constexpr std::string_view kText2Image = "/api/v1/services/aigc/text2image/image-synthesis";

std::string url_part(const WebUrl& url, CURLUPart what) {
  char* part = nullptr;
  if (curl_url_get(url.handle(), what, &part, 0) != CURLUE_OK || !part) return {};
  std::string out(part);
  curl_free(part);
  return out;
}

// The first place that exists decides; a non-text there counts as absent.
std::optional<std::string> first_text_at(const Json& answer, std::initializer_list<const char*> pointers) {
  if (!answer.is_object()) return std::nullopt;
  for (const char* pointer : pointers) {
    Json::json_pointer ptr(pointer);
    if (!answer.contains(ptr)) continue;
    const Json& value = answer.at(ptr);
    if (!value.is_string()) return std::nullopt;
    return value.get<std::string>();
  }
  return std::nullopt;
}

bool contains_any(std::string_view text, std::initializer_list<std::string_view> words) {
  for (auto word : words)
    if (text.find(word) != std::string_view::npos) return true;
  return false;
}

Result<CurlJsonResponse> send(const std::string& method, const std::string& url,
                              const std::optional<std::string>& api_key, std::optional<Json> body) {
  CurlJsonRequest request;
  request.method = method;
  request.url = url;
  request.bearer_key = api_key;
  request.body = std::move(body);
  request.max_reply_bytes = 256ull << 20;
  request.refresh_on_401 = true;
  request.transport_retry = true;
  return curl_json_request(request);
}

}  // namespace

std::string dashscope_api_base(std::string_view endpoint) {
  std::string trimmed = trim_trailing_slashes(endpoint);
  if (trimmed.empty()) return trimmed;
  auto parsed = WebUrl::parse(trimmed);
  if (trimmed.find("/services/aigc/") != std::string::npos || trimmed.find("/api/v1/tasks/") != std::string::npos) {
    if (!parsed.ok()) return trimmed;
    // The port stays: the task polls go to the server that took the task.
    std::string port = url_part(*parsed, CURLUPART_PORT);
    return parsed->scheme() + "://" + parsed->host() + (port.empty() ? "" : ":" + port);
  }
  if (!parsed.ok()) {
    std::string text = trimmed;
    for (const char* cut : {"/compatible-mode/v1", "/api/v1", "/v1"}) text = replace_all(text, cut, "");
    return text;
  }
  std::string path = url_part(*parsed, CURLUPART_PATH);
  while (!path.empty() && path.back() == '/') path.pop_back();
  size_t cut = std::string::npos;
  for (const char* marker : {"/compatible-mode/", "/api/v1/services/", "/api/v1/tasks/", "/api/v1", "/v1"})
    cut = std::min(cut, path.find(marker));
  if (cut != std::string::npos) path = path.substr(0, cut);
  if (path.empty()) path = "/";
  curl_url_set(parsed->handle(), CURLUPART_PATH, path.c_str(), 0);
  curl_url_set(parsed->handle(), CURLUPART_QUERY, nullptr, 0);
  curl_url_set(parsed->handle(), CURLUPART_FRAGMENT, nullptr, 0);
  std::string out = parsed->text();
  while (!out.empty() && out.back() == '/') out.pop_back();
  return out;
}

std::string dashscope_size(const std::optional<std::string>& size, std::string_view aspect_ratio) {
  return replace_all(image_size_for_aspect(aspect_ratio, size), "x", "*");
}

std::vector<std::string> dashscope_candidate_urls(std::string_view endpoint, std::string_view model, bool image_input) {
  std::string base = dashscope_api_base(endpoint);
  std::string trimmed = trim_trailing_slashes(endpoint);
  std::vector<std::string> raw;
  if (trimmed.find("/services/aigc/") != std::string::npos) raw.push_back(trimmed);
  auto service = [&](std::string_view path) { raw.push_back(endpoint_with_path(base, path)); };
  bool wan26 = text_ascii_lower(trim_text(model)).find("wan2.6") != std::string::npos;
  if (wan26) {
    service(kImageGeneration);
    service(kMultimodal);
    if (image_input) service(kImage2Image);
  } else if (image_input) {
    service(kImageGeneration);
    service(kImage2Image);
    service(kMultimodal);
    service(kText2Image);
  } else {
    service(kImageGeneration);
    service(kText2Image);
    service(kMultimodal);
  }
  std::vector<std::string> out;
  for (auto& url : raw) {
    if (is_blank(url)) continue;
    if (std::find(out.begin(), out.end(), url) != out.end()) continue;
    out.push_back(std::move(url));
  }
  return out;
}

std::vector<Json> dashscope_bodies(std::string_view url, const std::string& model, const std::string& prompt,
                                   const std::vector<std::string>& references, int count, const std::string& size) {
  if (url.find("/text2image/") != std::string_view::npos)
    return {Json{{"model", model}, {"input", {{"prompt", prompt}}}, {"parameters", {{"n", count}, {"size", size}}}}};
  if (url.find("/image2image/") != std::string_view::npos) {
    Json images = Json::array();
    for (size_t i = 0; i < references.size() && i < 2; ++i) images.push_back(references[i]);
    return {Json{{"model", model},
                 {"input", {{"prompt", prompt}, {"images", std::move(images)}}},
                 {"parameters", {{"n", count}, {"size", size}}}}};
  }
  bool none = references.empty();
  if (url.find("/image-generation/") != std::string_view::npos) {
    Json content = Json::array({{{"text", prompt}}});
    for (const auto& reference : references) content.push_back({{"image", reference}});
    return {Json{{"model", model},
                 {"input", {{"messages", Json::array({{{"role", "user"}, {"content", std::move(content)}}})}}},
                 {"parameters",
                  {{"size", size},
                   {"enable_interleave", none},
                   {"max_images", none ? Json(count) : Json(nullptr)},
                   {"n", none ? Json(nullptr) : Json(count)}}}}};
  }
  Json content = Json::array();
  for (const auto& reference : references) content.push_back({{"image", reference}});
  content.push_back({{"text", prompt}});
  Json input{{"messages", Json::array({{{"role", "user"}, {"content", content}}})}};
  return {Json{{"model", model},
               {"input", input},
               {"parameters", {{"enable_interleave", false}, {"n", count}, {"size", size}}}},
          Json{{"model", model}, {"input", input}, {"parameters", {{"enable_interleave", true}, {"size", size}}}}};
}

Result<Json> dashscope_image_generate(const std::string& endpoint, const std::optional<std::string>& api_key,
                                      const std::string& model, const Json& payload, const ImageRequestContext& context,
                                      const DashScopePolling& polling) {
  std::string mode = generation_mode_text(payload).value_or("text-to-image");
  std::vector<std::string> references;
  for (const auto& reference : collect_reference_images(payload, 4)) {
    ZARVO_TRY_ASSIGN(std::string normalized, normalize_reference_image(reference, context.local_files));
    references.push_back(std::move(normalized));
  }
  bool image_input = !references.empty() || mode == "reference-guided" || mode == "image-to-image";
  std::string prompt = read_image_prompt(payload);
  int count = read_image_count(payload);
  std::string size = dashscope_size(read_explicit_size(payload), read_aspect_ratio(payload));
  std::optional<Json> answer;
  std::string answered_url;
  for (const auto& url : dashscope_candidate_urls(endpoint, model, image_input)) {
    for (auto& body : dashscope_bodies(url, model, prompt, references, count, size)) {
      auto response = send("POST", url, api_key, std::move(body));
      if (!response.ok()) continue;
      answer = std::move(response->body);
      answered_url = url;
      break;
    }
    if (answer) break;
  }
  if (!answer) return Error{"DashScope image generation failed"};
  auto task_id = first_text_at(*answer, {"/output/task_id", "/task_id"});
  if (!task_id) return std::move(*answer);
  std::string poll_url =
      endpoint_with_path(dashscope_api_base(answered_url), "/api/v1/tasks/" + percent_encode(*task_id));
  for (int poll = 0; poll < polling.max_polls; ++poll) {
    std::this_thread::sleep_for(polling.interval);
    if (cancel_requested()) return Error{std::string("DashScope image generation ") + kWorkStoppedText};
    auto response = send("GET", poll_url, api_key, std::nullopt);
    if (!response.ok()) continue;
    std::string status = text_ascii_lower(
        first_text_at(response->body, {"/output/task_status", "/output/status", "/status"}).value_or(""));
    if (contains_any(status, {"fail", "cancel", "error"})) {
      std::string message =
          trim_text(first_text_at(response->body, {"/output/message", "/output/code", "/message"}).value_or(""));
      return Error{message.empty() ? "DashScope task failed" : "DashScope task failed: " + output_excerpt(message)};
    }
    if (contains_any(status, {"succeed", "success", "done", "finish"})) return std::move(response->body);
  }
  return Error{"DashScope task timeout after " +
               std::to_string(polling.max_polls * static_cast<int64_t>(polling.interval.count())) + "ms"};
}

}  // namespace zarvo
