// One-shot completions per protocol.
#include "official_support/official_completions.h"

#include "helpers/text_basics.h"
#include "helpers/text_encodings.h"
#include "http_utils/http_helpers.h"

namespace zarvo {

namespace {

constexpr uint64_t kCompletionTimeoutSeconds = 45;

Json user_message(const std::string& text) { return Json{{"role", "user"}, {"content", text}}; }

std::string joined_texts(const Json* parts, const char* key) {
  std::string text;
  if (!parts || !parts->is_array()) return text;
  for (const Json& part : *parts) {
    auto it = part.is_object() ? part.find(key) : part.end();
    if (part.is_object() && it != part.end() && it->is_string()) text += it->get<std::string>();
  }
  return text;
}

const Json* path(const Json& value, std::initializer_list<std::variant<const char*, size_t>> steps) {
  const Json* at = &value;
  for (const auto& step : steps) {
    if (auto* key = std::get_if<const char*>(&step)) {
      if (!at->is_object() || !at->contains(*key)) return nullptr;
      at = &(*at)[*key];
    } else {
      size_t index = std::get<size_t>(step);
      if (!at->is_array() || at->size() <= index) return nullptr;
      at = &(*at)[index];
    }
  }
  return at;
}

Result<std::string> answer_text(const CompletionTarget& target, const Json& body) {
  if (target.protocol == "anthropic") {
    std::string text = joined_texts(path(body, {"content"}), "text");
    if (is_blank(text)) return Error{"Anthropic returned an empty response"};
    return text;
  }
  if (target.protocol == "gemini") {
    std::string text = joined_texts(path(body, {"candidates", size_t{0}, "content", "parts"}), "text");
    if (is_blank(text)) return Error{"Gemini returned an empty response"};
    return text;
  }
  const Json* content = path(body, {"choices", size_t{0}, "message", "content"});
  std::string text = content && content->is_string() ? content->get<std::string>() : std::string();
  if (is_blank(text)) return Error{"模型返回了空响应"};
  return text;
}

Result<std::string> send(const CompletionTarget& target, const std::optional<std::string>& system_text,
                         const std::string& user_text, bool json_answer) {
  CurlJsonRequest request = completion_request(target, system_text, user_text, json_answer);
  ZARVO_TRY_ASSIGN(CurlJsonResponse response, curl_json_request(request));
  if (response.status < 200 || response.status > 299) {
    HttpJsonError failure = http_json_error_from_response(response.status, json_compact_text(response.body));
    return Error{format_http_error_message("AI request", failure)};
  }
  return answer_text(target, response.body);
}

}  // namespace

CurlJsonRequest completion_request(const CompletionTarget& target, const std::optional<std::string>& system_text,
                                   const std::string& user_text, bool json_answer) {
  CurlJsonRequest request;
  request.method = "POST";
  request.timeout_seconds = kCompletionTimeoutSeconds;
  request.refresh_on_401 = true;
  request.transport_retry = true;
  request.on_401 = target.on_401;
  std::string base = trim_trailing_slashes(target.base_url);
  if (target.protocol == "anthropic") {
    request.url = normalize_anthropic_base_url(base) + "/messages";
    if (target.api_key && !is_blank(*target.api_key)) request.headers.emplace_back("x-api-key", trim_text(*target.api_key));
    request.headers.emplace_back("anthropic-version", "2023-06-01");
    Json body = {{"model", target.model}, {"max_tokens", 1024}, {"messages", Json::array({user_message(user_text)})}};
    if (system_text) body["system"] = *system_text;
    request.body = std::move(body);
  } else if (target.protocol == "gemini") {
    request.url = base + "/models/" + target.model + ":generateContent";
    if (target.api_key && !is_blank(*target.api_key)) request.url += "?key=" + percent_encode(trim_text(*target.api_key));
    Json body = {{"contents", Json::array({{{"role", "user"}, {"parts", Json::array({{{"text", user_text}}})}}})}};
    if (system_text) body["system_instruction"] = {{"parts", Json::array({{{"text", *system_text}}})}};
    if (json_answer) body["generationConfig"] = {{"responseMimeType", "application/json"}};
    request.body = std::move(body);
  } else {
    request.url = base + "/chat/completions";
    request.bearer_key = target.api_key;
    Json messages = Json::array();
    if (system_text) messages.push_back({{"role", "system"}, {"content", *system_text}});
    messages.push_back(user_message(user_text));
    Json body = {{"model", target.model}, {"messages", messages}, {"stream", false}};
    if (json_answer) body["response_format"] = {{"type", "json_object"}};
    request.body = std::move(body);
  }
  return request;
}

Result<std::string> complete_text_request(const CompletionTarget& target, const std::string& prompt) {
  return send(target, std::nullopt, prompt, false);
}

Result<std::string> complete_json_request(const CompletionTarget& target, const std::string& system_text,
                                          const std::string& user_text, bool json_answer) {
  return send(target, system_text, user_text, json_answer);
}

}  // namespace zarvo
