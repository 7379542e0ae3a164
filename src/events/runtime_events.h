// The runtime event emitter: everything the agent runtime shows the front end
// while it works leaves as "runtime:event" (an envelope around the payload),
// followed by the chat view's "chat:" events derived from it. No emitter
// reports failure: a dropped event never stops the caller.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "events/runtime_payloads.h"

namespace zarvo {

struct AppState;

// Body of every "runtime:event"; the keys keep this field order and absent
// ids are written as null.
struct RuntimeEventEnvelope {
  std::string event_type;
  std::optional<std::string> session_id;
  std::optional<std::string> task_id;
  std::optional<std::string> runtime_id;
  std::optional<std::string> parent_runtime_id;
  Json payload;
  int64_t timestamp = 0;

  static constexpr std::string_view record_name = "RuntimeEventEnvelope";
  static constexpr auto record_fields() {
    return std::tuple{
        field("eventType", &RuntimeEventEnvelope::event_type),
        field("sessionId", &RuntimeEventEnvelope::session_id),
        field("taskId", &RuntimeEventEnvelope::task_id),
        field("runtimeId", &RuntimeEventEnvelope::runtime_id),
        field("parentRuntimeId", &RuntimeEventEnvelope::parent_runtime_id),
        field("payload", &RuntimeEventEnvelope::payload),
        field("timestamp", &RuntimeEventEnvelope::timestamp),
    };
  }
};

using OptText = std::optional<std::string>;

// Stamps the envelope with the current time.
RuntimeEventEnvelope make_runtime_event_envelope(std::string event_type, OptText session_id, OptText task_id,
                                                 OptText runtime_id, OptText parent_runtime_id, Json payload);
// The envelope as compact JSON text, fields in declaration order.
std::string runtime_event_envelope_text(const RuntimeEventEnvelope& envelope);

// The trace line written for a runtime event, or none for event types that
// are not traced.
std::optional<std::string> runtime_event_trace_line(std::string_view event_type, const OptText& session_id,
                                                    const OptText& task_id, const Json& payload);

void emit_runtime_event(const AppState& app, std::string event_type, OptText session_id, OptText task_id,
                        OptText runtime_id, OptText parent_runtime_id, Json payload);

void emit_runtime_stream_start(const AppState& app, OptText session_id, const std::string& phase, OptText runtime_mode);
void emit_runtime_text_delta(const AppState& app, OptText session_id, const std::string& stream,
                             const std::string& content);
void emit_runtime_tool_start(const AppState& app, OptText session_id, const std::string& call_id,
                             const std::string& name, const Json& input, OptText description);
void emit_runtime_tool_update(const AppState& app, OptText session_id, const std::string& call_id,
                              const std::string& name, const std::string& content);
void emit_runtime_tool_end(const AppState& app, OptText session_id, const std::string& call_id, const std::string& name,
                           bool success, const std::string& content);
// Note the order of the ids: task first.
void emit_runtime_checkpoint(const AppState& app, OptText task_id, OptText session_id,
                             const std::string& checkpoint_type, const std::string& summary,
                             std::optional<Json> payload);
void emit_runtime_done(const AppState& app, OptText session_id, const std::string& status, OptText runtime_mode,
                       OptText content, OptText reason);
void emit_runtime_subagent_started(const AppState& app, OptText parent_task_id, OptText session_id,
                                   const std::string& role_id, const std::string& runtime_mode,
                                   OptText child_runtime_id, OptText child_task_id, OptText child_session_id,
                                   OptText parent_runtime_id);
void emit_runtime_subagent_finished(const AppState& app, OptText parent_task_id, OptText session_id,
                                    const std::string& role_id, const std::string& runtime_mode,
                                    OptText child_runtime_id, OptText child_task_id, OptText child_session_id,
                                    OptText parent_runtime_id, const std::string& status, OptText summary,
                                    OptText error);
void emit_runtime_task_node_changed(const AppState& app, OptText task_id, OptText session_id,
                                    const std::string& node_id, const std::string& status, OptText summary,
                                    OptText error);

// Plays a reply that arrived whole as the events of a streamed reply.
// `title_update` is (session id, title).
void replay_reply_as_runtime_events(const AppState& app, OptText session_id, const std::string& content,
                                    const std::string& thought, OptText runtime_mode,
                                    std::optional<std::pair<std::string, std::string>> title_update);
// The "response" chunks of a replay: a chunk ends after a line feed, "。",
// "！" or "？" once it holds at least 160 characters.
std::vector<std::string> replay_response_chunks(const std::string& content);

// "torvane:task-event": no envelope, no trace, no chat events.
void emit_torvane_task_event(const std::string& event_type, const std::string& task_id, const std::string& task_name,
                             const std::string& task_kind, OptText result, OptText summary, OptText session_id,
                             OptText execution_id, uint64_t artifact_count);
// "manuscripts:write-proposal"; no proposal means the file's pending
// proposals were removed.
void emit_manuscript_write_proposal(const std::string& file_path, std::optional<Json> proposal);

}  // namespace zarvo
