// The one-shot request forms and their answers.
#include "official_support/one_shot_calls.h"

#include "helpers/text_basics.h"
#include "http_utils/http_helpers.h"
#include "official_support/gemini_endpoint.h"
#include "official_support/model_reply.h"

namespace zarvo {

namespace {

constexpr uint64_t kOneShotTimeoutSeconds = 45;

Json text_part(const std::string& text) { return Json{{"text", text}}; }

std::optional<std::string> text_at(const Json& body, std::initializer_list<const char*> steps) {
  const Json* value = reply_value_at(body, steps);
  if (!value || !value->is_string()) return std::nullopt;
  return value->get<std::string>();
}

Result<std::string> answer_of(const std::string& protocol, const Json& body) {
  std::optional<std::string> answer;
  const char* empty_text = "模型返回了空响应";
  if (protocol == "anthropic") {
    answer = text_at(body, {"content", "", "text"});
    empty_text = "Anthropic returned an empty response";
  } else if (protocol == "gemini") {
    answer = text_at(body, {"candidates", "", "content", "parts", "", "text"});
    empty_text = "Gemini returned an empty response";
  } else {
    answer = text_at(body, {"choices", "", "message", "content"});
  }
  if (!answer || is_blank(*answer)) return Error{empty_text};
  return *answer;
}

Result<std::string> send_one_shot(const ModelEndpoint& endpoint, const std::optional<std::string>& system_text,
                                  const std::string& user_text, bool json_mode, std::string_view operation) {
  CurlJsonRequest request = one_shot_request(endpoint, system_text, user_text, json_mode);
  ZARVO_TRY_ASSIGN(CurlJsonResponse reply, curl_json_request(request));
  ZARVO_TRY_ASSIGN(Json body, check_ai_http_status(endpoint.protocol, operation, request.url, endpoint.model, reply));
  return answer_of(endpoint.protocol, body);
}

}  // namespace

CurlJsonRequest one_shot_request(const ModelEndpoint& endpoint, const std::optional<std::string>& system_text,
                                 const std::string& user_text, bool json_mode) {
  CurlJsonRequest request = model_post_request(kOneShotTimeoutSeconds);
  Json user_message = {{"role", "user"}, {"content", user_text}};
  if (endpoint.protocol == "anthropic") {
    request.url = normalize_anthropic_base_url(endpoint.base_url) + "/messages";
    request.headers.emplace_back("x-api-key", endpoint.api_key.value_or(std::string()));
    request.headers.emplace_back("anthropic-version", "2023-06-01");
    Json body = {{"model", endpoint.model}, {"max_tokens", 1024}, {"messages", Json::array({user_message})}};
    if (system_text) body["system"] = *system_text;
    request.body = std::move(body);
  } else if (endpoint.protocol == "gemini") {
    request.url =
        gemini_endpoint_url(endpoint.base_url, "/models/" + endpoint.model + ":generateContent", endpoint.api_key);
    Json body = {{"contents", Json::array({{{"role", "user"}, {"parts", Json::array({text_part(user_text)})}}})}};
    if (system_text) body["system_instruction"] = {{"parts", Json::array({text_part(*system_text)})}};
    if (json_mode) body["generationConfig"] = {{"responseMimeType", "application/json"}};
    request.body = std::move(body);
  } else {
    request.url = trim_trailing_slashes(endpoint.base_url) + "/chat/completions";
    request.bearer_key = endpoint.api_key;
    Json messages = Json::array();
    if (system_text) messages.push_back({{"role", "system"}, {"content", *system_text}});
    messages.push_back(std::move(user_message));
    Json body = {{"model", endpoint.model}, {"messages", std::move(messages)}, {"stream", false}};
    if (json_mode) body["response_format"] = {{"type", "json_object"}};
    request.body = std::move(body);
  }
  return request;
}

Result<std::string> complete_text_at_endpoint(const ModelEndpoint& endpoint, const std::string& prompt) {
  return send_one_shot(endpoint, std::nullopt, prompt, false, "text");
}

Result<std::string> complete_json_at_endpoint(const ModelEndpoint& endpoint, const std::string& system_text,
                                              const std::string& user_text, bool json_mode) {
  return send_one_shot(endpoint, system_text, user_text, json_mode, "structured");
}

}  // namespace zarvo
