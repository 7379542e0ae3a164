// Building and reading the video analysis request.
#include "official_support/video_analysis.h"

#include "helpers/text_basics.h"
#include "http_utils/http_helpers.h"
#include "official_support/gemini_endpoint.h"
#include "official_support/model_reply.h"

namespace zarvo {

namespace {

constexpr uint64_t kVideoTimeoutSeconds = 120;
constexpr const char* kEmptyVideoAnswer = "Video Analysis Agent returned an empty response";

// Qwen models refuse a data URL that names its media type.
std::string video_data_url(const std::string& model, const VideoInput& video) {
  if (text_ascii_lower(model).find("qwen") != std::string::npos) return "data:;base64," + video.base64;
  return "data:" + video.media_type + ";base64," + video.base64;
}

std::optional<std::string> video_answer(bool gemini, const Json& body) {
  const Json* answer = gemini ? reply_value_at(body, {"candidates", "", "content", "parts", "", "text"})
                              : reply_value_at(body, {"choices", "", "message", "content"});
  if (!answer) return std::nullopt;
  if (answer->is_string()) return answer->get<std::string>();
  if (!gemini && answer->is_array()) return join_content_part_texts(*answer);
  return std::nullopt;
}

}  // namespace

CurlJsonRequest video_analysis_request(const ModelEndpoint& endpoint, const std::string& system_text,
                                       const std::string& user_text, const VideoInput& video) {
  CurlJsonRequest request = model_post_request(kVideoTimeoutSeconds);
  if (endpoint.protocol == "gemini") {
    request.url =
        gemini_endpoint_url(endpoint.base_url, "/models/" + endpoint.model + ":generateContent", endpoint.api_key);
    Json video_part = {{"inlineData", {{"mimeType", video.media_type}, {"data", video.base64}}}};
    request.body =
        Json{{"system_instruction", {{"parts", Json::array({{{"text", system_text}}})}}},
             {"contents",
              Json::array({{{"role", "user"}, {"parts", Json::array({{{"text", user_text}}, video_part})}}})},
             {"generationConfig", {{"responseMimeType", "application/json"}}}};
    return request;
  }
  request.url = trim_trailing_slashes(endpoint.base_url) + "/chat/completions";
  request.bearer_key = endpoint.api_key;
  Json video_part = {{"type", "video_url"}, {"video_url", {{"url", video_data_url(endpoint.model, video)}}}};
  Json user_content = Json::array({video_part, {{"type", "text"}, {"text", user_text}}});
  request.body = Json{{"model", endpoint.model},
                      {"messages", Json::array({{{"role", "system"}, {"content", system_text}},
                                                {{"role", "user"}, {"content", user_content}}})},
                      {"modalities", Json::array({"text"})},
                      {"stream", false}};
  return request;
}

Result<std::string> analyze_video_at_endpoint(const ModelEndpoint& endpoint, const std::string& system_text,
                                              const std::string& user_text, const VideoInput& video) {
  CurlJsonRequest request = video_analysis_request(endpoint, system_text, user_text, video);
  ZARVO_TRY_ASSIGN(CurlJsonResponse reply, curl_json_request(request));
  ZARVO_TRY_ASSIGN(Json body,
                   check_ai_http_status(endpoint.protocol, "video-analysis", request.url, endpoint.model, reply));
  auto answer = video_answer(endpoint.protocol == "gemini", body);
  if (!answer || is_blank(*answer)) return Error{kEmptyVideoAnswer};
  return *answer;
}

}  // namespace zarvo
