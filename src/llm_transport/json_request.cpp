// JSON chat-completion requests.
#include "llm_transport/json_request.h"

#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "http_utils/curl_command.h"
#include "json/json_parse.h"
#include "llm_transport/provider_quirks.h"
#include "llm_transport/request_attempt.h"
#include "logging/host_log.h"

namespace zarvo {

namespace {

using JsonOutcome = std::variant<Json, OpenAiTransportError>;

constexpr int kAttempts = 3;

JsonOutcome json_attempt(const OpenAiJsonRequest& request, const std::optional<std::string>& key, bool allow_refresh,
                         bool http1) {
  uint64_t timeout = request.timeout_secs.value_or(0);
  if (timeout == 0) timeout = kCurlDefaultMaxTimeSeconds;
  auto sent = openai_transport_request(attempt_transport_request({request.state, "json", request.settings, key,
                                                                  request.body, timeout, http1, request.cancelled},
                                                                 request.hooks));
  if (auto* error = std::get_if<OpenAiTransportError>(&sent)) return *error;
  TransportResponse& response = std::get<TransportResponse>(sent);
  std::string url = response.url();
  std::string transport(transport_label(http1));
  uint16_t status = response.status();
  bool success = status >= 200 && status <= 299;

  OpenAiTransportError read_error;
  auto body = success ? response.read_all_text(&read_error) : response.read_error_text(&read_error);
  if (!body.ok()) return read_error;

  if (status == 401 && allow_refresh) {
    auto refreshed = hooks_on_401(request.hooks, url, key, "json-http-401");
    if (!refreshed.ok()) return new_transport_error(TransportFaultKind::unknown, http1, refreshed.error());
    if (*refreshed) return json_attempt(request, **refreshed, false, http1);
  }
  if (!success) return http_status_failure(request.state, status, *body, url, http1, "transport=" + transport);
  if (is_blank(*body)) return Json::object();
  auto parsed = parse_bounded_json(*body);
  if (parsed.ok()) return std::move(parsed).value();
  log_trace(request.state, "[ai-http] invalid_json method=POST url=" + url + " status=" + std::to_string(status) +
                               " transport=" + transport + " model=" + request.settings.model + " error=" +
                               parsed.error() + " raw=" + std::string(text_char_prefix(*body, kErrorBodyKeep)));
  return new_transport_error(TransportFaultKind::parse, http1, "Invalid JSON response: " + parsed.error());
}

JsonOutcome json_attempts(const OpenAiJsonRequest& request, bool http1) {
  for (int n = 1;; ++n) {
    JsonOutcome outcome = json_attempt(request, request.settings.api_key, request.allow_credential_refresh, http1);
    auto* error = std::get_if<OpenAiTransportError>(&outcome);
    if (!error || n == kAttempts || !transport_error_retryable(*error)) return outcome;
    std::chrono::milliseconds delay((n == 1 ? 350 : 700) + retry_jitter(120));
    log_trace(request.state, "[runtime][transport][openai][json] retry attempt=" + std::to_string(n + 1) + "/" +
                                 std::to_string(kAttempts) + " transport=" + std::string(transport_label(http1)) +
                                 " delay_ms=" + std::to_string(delay.count()) +
                                 " label=json reason=" + retry_reason_text(*error, 240));
    hooks_sleep(request.hooks, delay);
  }
}

JsonOutcome curl_path(const OpenAiJsonRequest& request) {
  CurlJsonRequest curl;
  curl.method = "POST";
  curl.url = chat_completions_url(request.settings.base_url);
  curl.bearer_key = request.settings.api_key;
  curl.headers = {{"Accept", body_requests_stream(request.body) ? "text/event-stream" : "application/json"},
                  {"Accept-Encoding", "identity"},
                  {"Connection", "keep-alive"}};
  curl.body = request.body;
  curl.timeout_seconds = request.timeout_secs;
  curl.refresh_on_401 = true;
  curl.transport_retry = true;
  curl.on_401 = request.hooks.on_401;
  curl.max_reply_bytes = kModelAnswerLimit;
  auto answer = curl_json_request(curl);
  if (!answer.ok()) {
    OpenAiTransportError error = new_transport_error(transport_fault_kind(answer.error()), true, answer.error());
    error.raw = answer.error();
    return error;
  }
  if (answer->status >= 200 && answer->status <= 299) return answer->body;
  return http_status_failure(request.state, answer->status, json_compact_text(answer->body), curl.url, true,
                             "transport=curl-http1.1");
}

}  // namespace

std::variant<Json, OpenAiTransportError> openai_json_request(const OpenAiJsonRequest& request) {
  if (detect_provider_quirks(request.settings).family == ProviderFamily::minimax) return curl_path(request);
  bool preferred = transport_http1_preferred(request.settings);
  JsonOutcome first = json_attempts(request, preferred);
  auto* f1 = std::get_if<OpenAiTransportError>(&first);
  if (!f1) {
    if (preferred) remember_transport_http1(request.settings);
    return first;
  }
  if (!transport_error_upgrades(*f1) || preferred || f1->http1) return first;
  log_trace(request.state,
            "[runtime][transport][openai][json] retry upgrade=http1.1 reason=" + retry_reason_text(*f1, 200));
  JsonOutcome second = json_attempts(request, true);
  auto* f2 = std::get_if<OpenAiTransportError>(&second);
  if (!f2) {
    remember_transport_http1(request.settings);
    return second;
  }
  return fallback_failure(*f1, *f2);
}

}  // namespace zarvo
