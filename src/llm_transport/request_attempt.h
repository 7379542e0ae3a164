// What one attempt of a JSON or a streamed model request shares with the
// other kind: the POST it sends, the error (and "[ai-http]" log line) of an
// answer outside 2xx, the reason text of retry lines, and the error of a run
// whose HTTP/1.1 fallback failed too.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "llm_transport/request_hooks.h"
#include "llm_transport/transport_client.h"
#include "llm_transport/transport_error.h"

namespace zarvo {

struct AttemptSend {
  const AppState* state = nullptr;
  std::string label;
  ResolvedModelSettings settings;
  std::optional<std::string> key;  // sent instead of settings.api_key
  Json body;
  std::optional<uint64_t> timeout_secs;
  bool http1 = false;
  // Asked while the request waits and reads; none: never cancelled.
  std::function<bool()> cancelled;
};

// The transport request of one attempt (the time limits from the hooks).
OpenAiTransportRequest attempt_transport_request(AttemptSend send, const OpenAiRequestHooks& hooks);

// The "status" error of an answer outside 2xx, with its log line; the line
// ends in " | " and `log_tail`.
OpenAiTransportError http_status_failure(const AppState* state, uint16_t status, const std::string& body,
                                         const std::string& url, bool http1, const std::string& log_tail);

// The error text on one line, at most `limit` characters.
std::string retry_reason_text(const OpenAiTransportError& error, size_t limit);

// The second run's kind and client, with both runs' texts.
OpenAiTransportError fallback_failure(const OpenAiTransportError& first, const OpenAiTransportError& second);

}  // namespace zarvo
