// Reading one server-sent event of a streamed OpenAI-style answer: text,
// reasoning and tool-call fragments, the finish reason, and the runtime
// events that show the answer in the chat view while it streams.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct AppState;

struct OpenAiToolCall {
  std::string id;
  std::string name;
  Json arguments;
};

struct OpenAiStreamOutcome {
  std::string content;
  std::vector<OpenAiToolCall> tool_calls;
  std::optional<std::string> finish_reason;
  bool done = false;
  bool eof = false;
};

struct PendingToolCall {
  std::string id;
  std::string name;
  std::string arguments;
};

// What one attempt has assembled so far.
struct SseAttemptState {
  OpenAiStreamOutcome outcome;
  std::vector<PendingToolCall> pending_tool_calls;
  bool tool_calls_seen = false;
  bool reasoning_seen = false;
  bool response_started = false;
  bool thought_ended = false;
};

// Without a session (or a state) nothing is emitted and no entry is touched.
struct SseContext {
  const AppState* state = nullptr;
  std::optional<std::string> session_id;
  std::string runtime_mode;
};

// Tool-call indices are small in practice; a fragment beyond this one is
// refused instead of growing the list without bound.
inline constexpr size_t kMaxToolCallIndex = 255;

// True when the answer is complete; an error for data that is not JSON (or a
// tool-call index beyond the bound).
Result<bool> apply_sse_event(const SseContext& context, SseAttemptState& attempt, std::string_view data);
// The closing events and the finished tool calls.
void finish_stream_answer(const SseContext& context, SseAttemptState& attempt);

}  // namespace zarvo
