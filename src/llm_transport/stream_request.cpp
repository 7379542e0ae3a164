// Streamed chat-completion requests: attempts, the event stream and its logs.
#include "llm_transport/stream_request.h"

#include "events/runtime_events.h"
#include "helpers/flatten_newlines.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "llm_transport/chat_runtime_entries.h"
#include "llm_transport/request_attempt.h"
#include "llm_transport/sse_reader.h"
#include "logging/host_log.h"

namespace zarvo {

namespace {

constexpr int kAttempts = 3;

struct StreamError {
  OpenAiTransportError error;
  bool output_emitted = false;
};

using AttemptOutcome = std::variant<OpenAiStreamOutcome, StreamError>;

std::string session_label(const OpenAiStreamRequest& request) {
  return request.session_id ? *request.session_id : "no-session";
}

bool cancel_requested(const OpenAiStreamRequest& request) {
  return request.state && request.session_id && chat_runtime_status(*request.state, *request.session_id);
}

// Counters of one attempt's body, for its log lines.
struct StreamStats {
  int64_t start_ms = 0;
  std::optional<int64_t> first_chunk_ms;
  uint64_t chunk_count = 0;
  uint64_t chunk_bytes = 0;
};

std::string stream_line(const OpenAiStreamRequest& request, const char* what, bool http1, const StreamStats& stats,
                        const SseAttemptState& attempt, bool with_tools, bool with_elapsed) {
  std::string line =
      "[runtime][stream][openai][" + session_label(request) + "] " + what +
      " transport=" + std::string(transport_label(http1)) +
      " first_chunk_ms=" + (stats.first_chunk_ms ? std::to_string(*stats.first_chunk_ms - stats.start_ms) : "none") +
      " chunk_count=" + std::to_string(stats.chunk_count) + " chunk_bytes=" + std::to_string(stats.chunk_bytes) +
      " content_chars=" + std::to_string(text_char_count(attempt.outcome.content)) +
      " reasoning_seen=" + (attempt.reasoning_seen ? "true" : "false");
  if (with_tools) line += " tool_calls=" + std::to_string(attempt.outcome.tool_calls.size());
  if (with_elapsed) line += " elapsed=" + std::to_string(now_millis() - stats.start_ms) + "ms";
  return line;
}

bool emitted(const SseAttemptState& attempt) { return attempt.reasoning_seen || attempt.response_started; }

StreamError stream_failure(OpenAiTransportError error, const SseAttemptState& attempt) {
  return StreamError{std::move(error), emitted(attempt)};
}

AttemptOutcome read_event_stream(const OpenAiStreamRequest& request, TransportResponse& response, bool http1) {
  SseContext context{request.state, request.session_id, request.runtime_mode};
  SseAttemptState attempt;
  StreamStats stats;
  stats.start_ms = now_millis();
  SseEventReader reader;
  std::optional<std::string> invalid_event;
  std::string last_event_data;
  auto on_event = [&](const std::string& data) -> Result<bool> {
    Result<bool> applied = apply_sse_event(context, attempt, data);
    // Kept for the log line of an event that could not be read.
    if (!applied.ok()) last_event_data = data;
    // A tool call is answered by another request: its connection is made
    // while the answer ends and the tool runs.
    if (attempt.tool_calls_seen) response.open_next_connection();
    return applied;
  };
  auto fail_event = [&](const std::string& message) {
    log_trace(request.state, "[ai-http] invalid_sse_event method=POST url=" + response.url() +
                                 " runtimeMode=" + request.runtime_mode + " model=" + request.settings.model +
                                 " transport=" + std::string(transport_label(http1)) + " error=" + message +
                                 " raw=" + last_event_data);
    return stream_failure(new_transport_error(TransportFaultKind::parse, http1, message), attempt);
  };
  auto complete = [&](const char* what) {
    finish_stream_answer(context, attempt);
    log_trace(request.state, stream_line(request, what, http1, stats, attempt, true, true));
    return attempt.outcome;
  };

  for (;;) {
    if (cancel_requested(request)) return stream_failure(cancelled_transport_error(http1), attempt);
    BodyChunk chunk = response.read_chunk(kStreamChunkWait);
    switch (chunk.kind) {
      case BodyChunk::Kind::waiting: continue;
      case BodyChunk::Kind::data: {
        if (!stats.first_chunk_ms) stats.first_chunk_ms = now_millis();
        ++stats.chunk_count;
        stats.chunk_bytes += chunk.bytes.size();
        auto stop = reader.feed(chunk.bytes, on_event);
        if (!stop.ok()) return fail_event(stop.error());
        if (*stop) return complete("attempt_complete");
        continue;
      }
      case BodyChunk::Kind::error: {
        std::string line = stream_line(request, "chunk_error", http1, stats, attempt, false, false);
        log_trace(request.state, line + " error=" + flatten_newlines(chunk.error.message, 240));
        return stream_failure(chunk.error, attempt);
      }
      case BodyChunk::Kind::end: {
        attempt.outcome.eof = true;
        auto last = reader.finish(on_event);
        if (!last.ok()) return fail_event(last.error());
        if (attempt.outcome.finish_reason || attempt.outcome.done) return complete("attempt_eof");
        log_trace(request.state, stream_line(request, "incomplete_eof", http1, stats, attempt, false, true));
        return stream_failure(new_transport_error(TransportFaultKind::partial_body, http1,
                                                  "stream closed before a terminal chat completion event"),
                              attempt);
      }
    }
  }
}

AttemptOutcome stream_attempt(const OpenAiStreamRequest& request, const std::optional<std::string>& key,
                              bool allow_refresh, bool http1) {
  auto sent = openai_transport_request(
      attempt_transport_request({request.state, session_label(request), request.settings, key, request.body,
                                 request.timeout_secs, http1, [&request] { return cancel_requested(request); }},
                                request.hooks));
  if (auto* error = std::get_if<OpenAiTransportError>(&sent)) return StreamError{*error, false};
  TransportResponse& response = std::get<TransportResponse>(sent);
  uint16_t status = response.status();

  if (status == 401 && allow_refresh) {
    auto refreshed = hooks_on_401(request.hooks, response.url(), key, "streaming-http-401");
    if (!refreshed.ok())
      return StreamError{new_transport_error(TransportFaultKind::unknown, http1, refreshed.error()), false};
    if (*refreshed) return stream_attempt(request, **refreshed, false, http1);
  }
  if (status < 200 || status > 299) {
    OpenAiTransportError read_error;
    auto text = response.read_error_text(&read_error);
    if (!text.ok()) return StreamError{read_error, false};
    std::string tail = "runtimeMode=" + request.runtime_mode + " model=" + request.settings.model +
                       " transport=" + std::string(transport_label(http1));
    return StreamError{http_status_failure(request.state, status, *text, response.url(), http1, tail), false};
  }
  return read_event_stream(request, response, http1);
}

AttemptOutcome stream_attempts(const OpenAiStreamRequest& request, bool http1) {
  for (int n = 1;; ++n) {
    AttemptOutcome outcome = stream_attempt(request, request.settings.api_key, request.allow_credential_refresh, http1);
    auto* failure = std::get_if<StreamError>(&outcome);
    if (!failure || n == kAttempts || failure->output_emitted || !transport_error_retryable(failure->error))
      return outcome;
    std::chrono::milliseconds delay((n == 1 ? 450 : 900) + retry_jitter(160));
    std::string transport(transport_label(http1));
    log_trace(request.state, "[runtime][stream][openai][" + session_label(request) +
                                 "] retry attempt=" + std::to_string(n + 1) + "/" + std::to_string(kAttempts) +
                                 " transport=" + transport + " delay_ms=" + std::to_string(delay.count()) +
                                 " reason=" + retry_reason_text(failure->error, 240));
    if (request.state && request.session_id) {
      Json payload = {{"attempt", n + 1},
                      {"maxAttempts", kAttempts},
                      {"transport", transport},
                      {"reason", std::string(fault_kind_label(failure->error.kind))}};
      emit_runtime_checkpoint(*request.state, std::nullopt, request.session_id, "chat.stream_retry",
                              "stream interrupted; retrying model turn", payload);
    }
    hooks_sleep(request.hooks, delay);
  }
}

}  // namespace

std::variant<OpenAiStreamOutcome, OpenAiTransportError> openai_stream_request(const OpenAiStreamRequest& request) {
  int64_t start_ms = now_millis();
  bool preferred = transport_http1_preferred(request.settings);
  AttemptOutcome first = stream_attempts(request, preferred);
  if (auto* outcome = std::get_if<OpenAiStreamOutcome>(&first)) {
    if (preferred) remember_transport_http1(request.settings);
    log_trace(request.state, "[runtime][stream][openai][" + session_label(request) +
                                 "] terminal_reason=" + outcome->finish_reason.value_or("none") + " done=" +
                                 (outcome->done ? "true" : "false") + " eof=" + (outcome->eof ? "true" : "false") +
                                 " content_chars=" + std::to_string(text_char_count(outcome->content)) +
                                 " tool_calls=" + std::to_string(outcome->tool_calls.size()) +
                                 " transport=" + std::string(transport_label(preferred)) +
                                 " elapsed=" + std::to_string(now_millis() - start_ms) + "ms");
    return std::move(*outcome);
  }
  StreamError& f1 = std::get<StreamError>(first);
  if (!transport_error_upgrades(f1.error) || preferred || f1.error.http1 || f1.output_emitted) return f1.error;
  log_trace(request.state, "[runtime][transport][openai][" + session_label(request) +
                               "] retry upgrade=http1.1 reason=" + retry_reason_text(f1.error, 200));
  AttemptOutcome second = stream_attempts(request, true);
  if (auto* outcome = std::get_if<OpenAiStreamOutcome>(&second)) {
    remember_transport_http1(request.settings);
    return std::move(*outcome);
  }
  return fallback_failure(f1.error, std::get<StreamError>(second).error);
}

}  // namespace zarvo
