// The shared parts of a model request's attempts.
#include "llm_transport/request_attempt.h"

#include "helpers/flatten_newlines.h"
#include "helpers/text_basics.h"
#include "http_utils/http_helpers.h"
#include "logging/host_log.h"

namespace zarvo {

OpenAiTransportRequest attempt_transport_request(AttemptSend send, const OpenAiRequestHooks& hooks) {
  OpenAiTransportRequest request;
  request.timeout_secs = send.timeout_secs;
  request.label = std::move(send.label);
  request.settings = std::move(send.settings);
  request.settings.api_key = std::move(send.key);
  request.body = std::move(send.body);
  request.state = send.state;
  request.http1 = send.http1;
  request.stall_limit = hooks.stall_limit;
  request.error_body_time_limit = hooks.error_body_time_limit;
  request.cancelled = std::move(send.cancelled);
  return request;
}

OpenAiTransportError http_status_failure(const AppState* state, uint16_t status, const std::string& body,
                                         const std::string& url, bool http1, const std::string& log_tail) {
  HttpJsonError failure = http_json_error_from_response(status, body);
  log_trace(state, "[ai-http] method=POST status=" + std::to_string(status) + " code=" + failure.code.value_or("-") +
                       " url=" + url + " message=" + failure.message + " raw=" + failure.raw + " | " + log_tail);
  OpenAiTransportError error;
  error.message = format_http_error_message("AI request", failure);
  // A blank answer adds nothing to the error's text, so it is not kept.
  if (!is_blank(body)) error.raw = body;
  error.status = status;
  error.http1 = http1;
  error.kind = TransportFaultKind::status;
  return error;
}

std::string retry_reason_text(const OpenAiTransportError& error, size_t limit) {
  return flatten_newlines(transport_error_text(error), limit);
}

OpenAiTransportError fallback_failure(const OpenAiTransportError& first, const OpenAiTransportError& second) {
  return new_transport_error(second.kind, second.http1,
                             transport_error_text(first) + "; fallback failed: " + transport_error_text(second));
}

}  // namespace zarvo
