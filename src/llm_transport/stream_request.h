// A streamed (server-sent events) answer from an OpenAI-protocol
// chat-completions endpoint. Reasoning and text reach the chat view as
// runtime events while they arrive; attempts are repeated only while nothing
// has been shown; a session's cancellation is noticed within a quarter of a
// second even when the server is silent. Blocks the calling thread.
#pragma once

#include <optional>
#include <string>
#include <variant>

#include "json/json_write.h"
#include "llm_transport/request_hooks.h"
#include "llm_transport/sse_events.h"
#include "llm_transport/transport_error.h"

namespace zarvo {

struct OpenAiStreamRequest {
  const AppState* state = nullptr;  // events, cancellation and log lines
  std::optional<std::string> session_id;
  std::string runtime_mode;
  ResolvedModelSettings settings;
  Json body;  // the caller sets "stream": true
  std::optional<uint64_t> timeout_secs;
  bool allow_credential_refresh = true;
  OpenAiRequestHooks hooks;
};

// The longest wait for the next chunk before cancellation is looked at again.
inline constexpr std::chrono::milliseconds kStreamChunkWait{250};

std::variant<OpenAiStreamOutcome, OpenAiTransportError> openai_stream_request(const OpenAiStreamRequest& request);

}  // namespace zarvo
