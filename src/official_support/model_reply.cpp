// Status check and content-part reading of one-shot model replies.
#include "official_support/model_reply.h"

#include "http_utils/http_helpers.h"
#include "logging/host_log.h"

namespace zarvo {

std::string redact_key_query(std::string_view url) {
  size_t query = url.find('?');
  if (query == std::string_view::npos) return std::string(url);
  size_t fragment = url.find('#', query);
  std::string out(url.substr(0, query + 1));
  std::string_view params =
      url.substr(query + 1, fragment == std::string_view::npos ? std::string_view::npos : fragment - query - 1);
  bool first = true;
  while (true) {
    size_t end = params.find('&');
    std::string_view param = params.substr(0, end);
    if (!first) out += '&';
    first = false;
    size_t equals = param.find('=');
    if (equals != std::string_view::npos && param.substr(0, equals) == "key") {
      out += "key=<REDACTED>";
    } else {
      out += param;
    }
    if (end == std::string_view::npos) break;
    params.remove_prefix(end + 1);
  }
  if (fragment != std::string_view::npos) out += url.substr(fragment);
  return out;
}

CurlJsonRequest model_post_request(uint64_t timeout_seconds) {
  CurlJsonRequest request;
  request.method = "POST";
  request.timeout_seconds = timeout_seconds;
  request.max_reply_bytes = kModelReplyByteLimit;
  request.refresh_on_401 = true;
  request.transport_retry = true;
  return request;
}

Result<Json> check_ai_http_status(std::string_view protocol, std::string_view operation, std::string_view url,
                                  std::string_view model, const CurlJsonResponse& reply) {
  if (reply.status >= 200 && reply.status <= 299) return reply.body;
  HttpJsonError failure = extract_error_message(reply.status, reply.body);
  std::string line = format_http_error_log("ai-http", "POST", redact_key_query(url), failure);
  line +=
      " | model=" + std::string(model) + " protocol=" + std::string(protocol) + " operation=" + std::string(operation);
  log_trace_static(line);
  return Error{format_http_error_message("AI request", failure)};
}

const Json* reply_value_at(const Json& body, std::initializer_list<const char*> steps) {
  const Json* at = &body;
  for (const char* step : steps) {
    if (step[0] == '\0') {
      if (!at->is_array() || at->empty()) return nullptr;
      at = &at->front();
      continue;
    }
    if (!at->is_object()) return nullptr;
    auto it = at->find(step);
    if (it == at->end()) return nullptr;
    at = &*it;
  }
  return at;
}

std::vector<std::string> collect_content_part_texts(const Json& parts) {
  std::vector<std::string> texts;
  if (!parts.is_array()) return texts;
  for (const Json& part : parts) {
    if (!part.is_object()) continue;
    if (auto text = part.find("text"); text != part.end()) {
      if (text->is_string()) texts.push_back(text->get<std::string>());
      continue;
    }
    if (auto content = part.find("content"); content != part.end() && content->is_string())
      texts.push_back(content->get<std::string>());
  }
  return texts;
}

std::string join_content_part_texts(const Json& parts) {
  std::string joined;
  for (const std::string& text : collect_content_part_texts(parts)) joined += text;
  return joined;
}

}  // namespace zarvo
