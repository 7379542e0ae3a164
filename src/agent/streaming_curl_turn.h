// The round structure the Gemini- and Anthropic-protocol turns share: the
// round counter with its tool-round budget, the repeated-call
// guard's notice, one streamed request per round through a curl child, the
// tool round (each call run, its result stored and fed back) and the final
// answer. A protocol supplies only its request and the reading of its
// events.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "agent/streaming_curl.h"
#include "agent/tool_call_messages.h"
#include "agent/turn_hard_stop.h"
#include "agent/turn_loop_entry.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {


// The text pieces of one response as they stream: gathered, kept in the
// session's chat runtime entry, and shown live until a tool call was seen.
class StreamedTextPieces {
 public:
  StreamedTextPieces(const AppState& state, std::optional<std::string> session_id, std::string runtime_mode);
  // An empty piece is ignored.
  void add(const std::string& piece, bool tool_call_seen);
  const std::string& text() const { return text_; }

 private:
  const AppState& state_;
  std::optional<std::string> session_id_;
  std::string runtime_mode_;
  std::string text_;
  bool started_ = false;
};

struct CurlTurnResponse {
  std::string text;
  std::vector<ModelToolCall> calls;
};

// One response's events as a protocol reads them.
class CurlTurnStream {
 public:
  virtual ~CurlTurnStream() = default;
  // Handles one event text; answers true when reading stops here, or the
  // error that ends the turn.
  virtual Result<bool> take_event(const std::string& event_text) = 0;
  virtual void end_of_output() {}
  // After the request finished well; `curl_error_output` is curl's trimmed
  // standard error.
  virtual CurlTurnResponse response(const std::string& curl_error_output) = 0;
};

// What a protocol builds one request from.
struct CurlTurnRound {
  const std::vector<Json>& messages;
  std::string system_prompt;
  // The chat-completions tool definitions offered; empty when none.
  std::vector<Json> tools;
  // Wander mode's first request: the model must call a tool.
  bool force_tool_use = false;
};

struct CurlTurnProtocol {
  // "anthropic" or "gemini": the protocol word of messages and transcripts.
  std::string word;
  // The scope of the timing log lines, such as "anthropic-runtime".
  std::string timing_scope;
  std::function<StreamingCurlRequest(const CurlTurnRound&)> request;
  std::function<std::unique_ptr<CurlTurnStream>(StreamedTextPieces&)> stream;
};

// The turn's session id; none when the request names none.
std::optional<std::string> turn_session_id(const TurnLoopRequest& request);

// Runs the whole turn on the caller's thread; the reply or the error text.
Result<std::string> run_streaming_curl_turn(const TurnLoopRequest& request, const CurlTurnProtocol& protocol);

}  // namespace zarvo
