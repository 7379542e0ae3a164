// A whole JSON answer from an OpenAI-protocol chat-completions endpoint: up
// to three attempts per client, a move to the HTTP/1.1 client after
// connection-level faults, one credential refresh after HTTP 401, and the
// curl child process for providers that need it. Without a whole-request
// limit of its own a request gets the curl child's default. Blocks the
// calling thread.
#pragma once

#include <functional>
#include <optional>
#include <variant>

#include "json/json_write.h"
#include "llm_transport/request_hooks.h"
#include "llm_transport/transport_error.h"

namespace zarvo {

struct OpenAiJsonRequest {
  const AppState* state = nullptr;  // for log lines only
  ResolvedModelSettings settings;
  Json body;
  std::optional<uint64_t> timeout_secs;
  bool allow_credential_refresh = true;
  OpenAiRequestHooks hooks;
  // Asked while the request waits and reads; true abandons it.
  std::function<bool()> cancelled;
};

std::variant<Json, OpenAiTransportError> openai_json_request(const OpenAiJsonRequest& request);

}  // namespace zarvo
