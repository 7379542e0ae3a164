// The runtime event emitter and its typed emitters.
#include "events/runtime_events.h"

#include "events/chat_view_events.h"
#include "events/event_sink.h"
#include "events/runtime_trace.h"
#include "events/stream_tally.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"

namespace zarvo {

namespace {

template <class R>
Json record_value(const R& record) {
  return record_to_value(record);
}

}  // namespace

RuntimeEventEnvelope make_runtime_event_envelope(std::string event_type, OptText session_id, OptText task_id,
                                                 OptText runtime_id, OptText parent_runtime_id, Json payload) {
  return RuntimeEventEnvelope{std::move(event_type), std::move(session_id),        std::move(task_id),
                              std::move(runtime_id), std::move(parent_runtime_id), std::move(payload),
                              now_millis()};
}

std::string runtime_event_envelope_text(const RuntimeEventEnvelope& envelope) {
  std::string out;
  Codec<RuntimeEventEnvelope>::write_compact(out, envelope);
  return out;
}

std::optional<std::string> runtime_event_trace_line(std::string_view event_type, const OptText& session_id,
                                                    const OptText& task_id, const Json& payload) {
  if (event_type != "runtime:done" && event_type != "runtime:checkpoint" && event_type != "runtime:stream-start")
    return std::nullopt;
  std::string head = "[runtime][emit] event=" + std::string(event_type) + " session=" + session_id.value_or("") +
                     " task=" + task_id.value_or("");
  if (event_type == "runtime:done") {
    return head + " status=" + json_text(payload, "status") + " reason=" + json_text(payload, "reason") +
           " content_chars=" + std::to_string(text_char_count(json_text(payload, "content")));
  }
  if (event_type == "runtime:checkpoint") {
    std::string type = json_text(payload, "checkpointType");
    if (!starts_with(type, "chat.")) return std::nullopt;
    size_t content_chars = 0;
    if (payload.is_object() && payload.contains("payload")) {
      const Json& inner = payload["payload"];
      if (inner.is_object() && inner.contains("content") && inner["content"].is_string())
        content_chars = text_char_count(inner["content"].get_ref<const std::string&>());
    }
    return head + " checkpointType=" + type + " summary=" + json_text(payload, "summary") +
           " content_chars=" + std::to_string(content_chars);
  }
  if (event_type == "runtime:stream-start") {
    return head + " phase=" + json_text(payload, "phase") + " runtimeMode=" + json_text(payload, "runtimeMode");
  }
  return std::nullopt;
}

void emit_runtime_event(const AppState& app, std::string event_type, OptText session_id, OptText task_id,
                        OptText runtime_id, OptText parent_runtime_id, Json payload) {
  RuntimeEventEnvelope envelope =
      make_runtime_event_envelope(std::move(event_type), std::move(session_id), std::move(task_id),
                                  std::move(runtime_id), std::move(parent_runtime_id), std::move(payload));
  emit_event_text("runtime:event", runtime_event_envelope_text(envelope));
  if (auto line =
          runtime_event_trace_line(envelope.event_type, envelope.session_id, envelope.task_id, envelope.payload))
    trace_runtime_event_line(app, *line);
  // Text deltas are counted, and the count is traced once when the turn is done.
  if (envelope.session_id) {
    if (envelope.event_type == "runtime:text-delta") {
      const Json* content = find_member(envelope.payload, "content");
      const Json* stream = find_member(envelope.payload, "stream");
      count_stream_delta(app, *envelope.session_id,
                         stream && stream->is_string() ? stream->get_ref<const std::string&>() : std::string_view(),
                         content && content->is_string() ? text_char_count(content->get_ref<const std::string&>()) : 0);
    } else if (envelope.event_type == "runtime:done") {
      trace_stream_tally(app, *envelope.session_id);
    }
  }
  map_runtime_event_to_chat_events(envelope.event_type, envelope.session_id, envelope.payload);
}

void emit_runtime_stream_start(const AppState& app, OptText session_id, const std::string& phase,
                               OptText runtime_mode) {
  Json payload{{"phase", phase}, {"runtimeMode", runtime_mode ? Json(*runtime_mode) : Json(nullptr)}};
  emit_runtime_event(app, "runtime:stream-start", std::move(session_id), std::nullopt, std::nullopt, std::nullopt,
                     std::move(payload));
}

void emit_runtime_text_delta(const AppState& app, OptText session_id, const std::string& stream,
                             const std::string& content) {
  emit_runtime_event(app, "runtime:text-delta", std::move(session_id), std::nullopt, std::nullopt, std::nullopt,
                     Json{{"stream", stream}, {"content", content}});
}

void emit_runtime_tool_start(const AppState& app, OptText session_id, const std::string& call_id,
                             const std::string& name, const Json& input, OptText description) {
  emit_runtime_event(app, "runtime:tool-start", std::move(session_id), std::nullopt, std::nullopt, std::nullopt,
                     record_value(make_tool_call_payload(call_id, name, input, std::move(description))));
}

void emit_runtime_tool_update(const AppState& app, OptText session_id, const std::string& call_id,
                              const std::string& name, const std::string& content) {
  RuntimeToolOutputPayload output{true, content, true};
  emit_runtime_event(app, "runtime:tool-update", std::move(session_id), std::nullopt, std::nullopt, std::nullopt,
                     record_value(make_tool_result_payload(call_id, name, std::move(output))));
}

void emit_runtime_tool_end(const AppState& app, OptText session_id, const std::string& call_id, const std::string& name,
                           bool success, const std::string& content) {
  RuntimeToolOutputPayload output{success, content, std::nullopt};
  emit_runtime_event(app, "runtime:tool-end", std::move(session_id), std::nullopt, std::nullopt, std::nullopt,
                     record_value(make_tool_result_payload(call_id, name, std::move(output))));
}

void emit_runtime_checkpoint(const AppState& app, OptText task_id, OptText session_id,
                             const std::string& checkpoint_type, const std::string& summary,
                             std::optional<Json> payload) {
  emit_runtime_event(app, "runtime:checkpoint", std::move(session_id), std::move(task_id), std::nullopt, std::nullopt,
                     record_value(make_checkpoint_payload(checkpoint_type, summary, std::move(payload))));
}

void emit_runtime_done(const AppState& app, OptText session_id, const std::string& status, OptText runtime_mode,
                       OptText content, OptText reason) {
  auto opt = [](const OptText& v) { return v ? Json(*v) : Json(nullptr); };
  Json payload{{"status", status},
               {"runtimeMode", opt(runtime_mode)},
               {"content", opt(content)},
               {"reason", opt(reason)}};
  emit_runtime_event(app, "runtime:done", std::move(session_id), std::nullopt, std::nullopt, std::nullopt,
                     std::move(payload));
}

void emit_runtime_subagent_started(const AppState& app, OptText parent_task_id, OptText session_id,
                                   const std::string& role_id, const std::string& runtime_mode,
                                   OptText child_runtime_id, OptText child_task_id, OptText child_session_id,
                                   OptText parent_runtime_id) {
  auto payload = make_subagent_event_payload(role_id, runtime_mode, child_runtime_id, std::move(child_task_id),
                                             std::move(child_session_id), parent_task_id);
  emit_runtime_event(app, "runtime:subagent-started", std::move(session_id), std::move(parent_task_id),
                     std::move(child_runtime_id), std::move(parent_runtime_id), record_value(payload));
}

void emit_runtime_subagent_finished(const AppState& app, OptText parent_task_id, OptText session_id,
                                    const std::string& role_id, const std::string& runtime_mode,
                                    OptText child_runtime_id, OptText child_task_id, OptText child_session_id,
                                    OptText parent_runtime_id, const std::string& status, OptText summary,
                                    OptText error) {
  auto payload = subagent_event_finished(make_subagent_event_payload(role_id, runtime_mode, child_runtime_id,
                                                                     std::move(child_task_id),
                                                                     std::move(child_session_id), parent_task_id),
                                         status, std::move(summary), std::move(error));
  emit_runtime_event(app, "runtime:subagent-finished", std::move(session_id), std::move(parent_task_id),
                     std::move(child_runtime_id), std::move(parent_runtime_id), record_value(payload));
}

void emit_runtime_task_node_changed(const AppState& app, OptText task_id, OptText session_id,
                                    const std::string& node_id, const std::string& status, OptText summary,
                                    OptText error) {
  emit_runtime_event(app, "runtime:task-node-changed", std::move(session_id), std::move(task_id), std::nullopt,
                     std::nullopt,
                     record_value(
                         make_task_node_changed_payload(node_id, status, std::move(summary), std::move(error))));
}

std::vector<std::string> replay_response_chunks(const std::string& content) {
  std::vector<std::string> chunks;
  std::string current;
  size_t chars = 0;
  std::string_view rest(content);
  while (!rest.empty()) {
    std::string_view ch = text_char_prefix(rest, 1);
    current.append(ch);
    ++chars;
    rest.remove_prefix(ch.size());
    bool mark = ch == "\n" || ch == "\u3002" || ch == "\uFF01" || ch == "\uFF1F";
    if (mark && chars >= 160) {
      chunks.push_back(std::move(current));
      current.clear();
      chars = 0;
    }
  }
  if (!current.empty()) chunks.push_back(std::move(current));
  return chunks;
}

void replay_reply_as_runtime_events(const AppState& app, OptText session_id, const std::string& content,
                                    const std::string& thought, OptText runtime_mode,
                                    std::optional<std::pair<std::string, std::string>> title_update) {
  emit_runtime_stream_start(app, session_id, "thinking", runtime_mode);
  emit_runtime_checkpoint(app, std::nullopt, session_id, "chat.plan_updated", "plan updated",
                          Json{{"steps", Json::array()}});
  if (!is_blank(thought)) emit_runtime_text_delta(app, session_id, "thought", thought);
  emit_runtime_checkpoint(app, std::nullopt, session_id, "chat.thought_end", "thought stream completed", std::nullopt);
  emit_runtime_stream_start(app, session_id, "responding", runtime_mode);
  for (const auto& chunk : replay_response_chunks(content)) emit_runtime_text_delta(app, session_id, "response", chunk);
  if (title_update) {
    emit_runtime_checkpoint(app, std::nullopt, title_update->first, "chat.session_title_updated",
                            "session title updated",
                            Json{{"sessionId", title_update->first}, {"title", title_update->second}});
  }
  emit_runtime_checkpoint(app, std::nullopt, session_id, "chat.response_end", "chat response completed",
                          Json{{"content", content}});
  emit_runtime_done(app, session_id, "completed", runtime_mode, content, std::string("response_end"));
}

void emit_torvane_task_event(const std::string& event_type, const std::string& task_id, const std::string& task_name,
                             const std::string& task_kind, OptText result, OptText summary, OptText session_id,
                             OptText execution_id, uint64_t artifact_count) {
  auto opt = [](const OptText& v) { return v ? Json(*v) : Json(nullptr); };
  Json body{{"eventType", event_type},         {"taskId", task_id},
            {"taskName", task_name},           {"taskKind", task_kind},
            {"result", opt(result)},           {"summary", opt(summary)},
            {"sessionId", opt(session_id)},    {"executionId", opt(execution_id)},
            {"artifactCount", artifact_count}, {"createdAt", now_millis_text()}};
  emit_event("torvane:task-event", body);
}

void emit_manuscript_write_proposal(const std::string& file_path, std::optional<Json> proposal) {
  Json body{{"filePath", file_path},
            {"proposal", proposal ? std::move(*proposal) : Json(nullptr)},
            {"timestamp", now_millis()}};
  emit_event("manuscripts:write-proposal", body);
}

}  // namespace zarvo
