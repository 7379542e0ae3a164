// Interpretation of chat-completion chunks.
#include "llm_transport/sse_events.h"

#include "events/runtime_events.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/text_cleanup.h"
#include "json/json_parse.h"
#include "llm_transport/chat_runtime_entries.h"

namespace zarvo {

namespace {

bool emits(const SseContext& context) { return context.state && context.session_id; }

bool is_terminal_reason(const std::string& reason) {
  return reason == "stop" || reason == "length" || reason == "tool_calls" || reason == "content_filter";
}

void end_thought(const SseContext& context, SseAttemptState& attempt) {
  emit_runtime_checkpoint(*context.state, std::nullopt, context.session_id, "chat.thought_end",
                          "thought stream completed", std::nullopt);
  attempt.thought_ended = true;
}

std::vector<std::string> reasoning_pieces(const Json& delta) {
  std::vector<std::string> pieces;
  for (const char* key : {"reasoning_content", "reasoning"}) {
    if (auto piece = opt_json_trimmed_string(find_member(delta, key))) pieces.push_back(*piece);
  }
  const Json* details = find_member(delta, "reasoning_details");
  if (details && details->is_array()) {
    for (const Json& element : *details) {
      const Json* text = find_member(element, "text");
      if (!text) text = find_member(element, "content");
      if (auto piece = opt_json_trimmed_string(text)) pieces.push_back(*piece);
    }
  }
  return pieces;
}

Status apply_tool_fragments(const Json& fragments, SseAttemptState& attempt) {
  for (const Json& fragment : fragments) {
    size_t index = attempt.pending_tool_calls.size();
    const Json* index_value = find_member(fragment, "index");
    if (index_value &&
        (index_value->is_number_unsigned() || (index_value->is_number_integer() && index_value->get<int64_t>() >= 0))) {
      uint64_t wanted = index_value->get<uint64_t>();
      if (wanted > kMaxToolCallIndex) return Error{"Invalid SSE tool call index: " + std::to_string(wanted)};
      index = static_cast<size_t>(wanted);
    }
    if (index > kMaxToolCallIndex) return Error{"Invalid SSE tool call index: " + std::to_string(index)};
    while (attempt.pending_tool_calls.size() <= index) attempt.pending_tool_calls.emplace_back();
    PendingToolCall& call = attempt.pending_tool_calls[index];
    if (const Json* id = find_member(fragment, "id"); id && id->is_string()) call.id = id->get<std::string>();
    if (const Json* function = find_member(fragment, "function")) {
      if (const Json* name = find_member(*function, "name"); name && name->is_string())
        call.name += name->get<std::string>();
      if (const Json* arguments = find_member(*function, "arguments")) {
        call.arguments += arguments->is_string() ? arguments->get<std::string>() : json_compact_text(*arguments);
      }
    }
  }
  return ok_status();
}

}  // namespace

Result<bool> apply_sse_event(const SseContext& context, SseAttemptState& attempt, std::string_view data) {
  std::string_view trimmed = trim_view(data);
  if (trimmed.empty()) return false;
  OpenAiStreamOutcome& outcome = attempt.outcome;
  if (trimmed == "[DONE]") {
    outcome.done = true;
    if (!outcome.finish_reason) outcome.finish_reason = "done";
    return true;
  }
  auto parsed = parse_bounded_json(trimmed);
  if (!parsed.ok()) return Error{"Invalid SSE JSON: " + parsed.error()};
  const Json& chunk = *parsed;

  static const Json kEmpty = Json::object();
  const Json* choice = &kEmpty;
  if (const Json* choices = find_member(chunk, "choices"); choices && choices->is_array() && !choices->empty())
    choice = &(*choices)[0];
  const Json* delta = find_member(*choice, "delta");
  if (!delta) delta = find_member(*choice, "message");
  if (!delta) delta = &kEmpty;

  std::optional<std::string> event_reason = opt_json_trimmed_string(find_member(*choice, "finish_reason"));
  if (event_reason) outcome.finish_reason = event_reason;

  for (const std::string& piece : reasoning_pieces(*delta)) {
    attempt.reasoning_seen = true;
    if (emits(context))
      send_unless_cancelled(*context.state, *context.session_id,
                            [&] { emit_runtime_text_delta(*context.state, context.session_id, "thought", piece); });
  }

  if (const Json* tool_calls = find_member(*delta, "tool_calls"); tool_calls && tool_calls->is_array()) {
    attempt.tool_calls_seen = true;
    ZARVO_TRY_STATUS(apply_tool_fragments(*tool_calls, attempt));
  }

  const Json* content = find_member(*delta, "content");
  if (content && content->is_string() && !content->get_ref<const std::string&>().empty()) {
    const std::string& piece = content->get_ref<const std::string&>();
    outcome.content += piece;
    if (emits(context)) {
      bool first = outcome.content.size() == piece.size();
      if (attempt.tool_calls_seen) {
        (void)stream_chat_runtime_partial(*context.state, *context.session_id, piece, first);
      } else {
        stream_chat_runtime_shown(*context.state, *context.session_id, piece, first, [&] {
          if (!attempt.thought_ended) end_thought(context, attempt);
          if (!attempt.response_started) {
            emit_runtime_stream_start(*context.state, context.session_id, "responding", context.runtime_mode);
            attempt.response_started = true;
          }
          emit_runtime_text_delta(*context.state, context.session_id, "response", piece);
        });
      }
    }
  }
  return event_reason && is_terminal_reason(*event_reason);
}

void finish_stream_answer(const SseContext& context, SseAttemptState& attempt) {
  if (emits(context)) {
    if (attempt.tool_calls_seen && !attempt.thought_ended) {
      if (!is_blank(attempt.outcome.content))
        send_unless_cancelled(*context.state, *context.session_id, [&] {
          emit_runtime_text_delta(*context.state, context.session_id, "thought", attempt.outcome.content);
        });
      end_thought(context, attempt);
    }
    if (attempt.reasoning_seen && !attempt.thought_ended) end_thought(context, attempt);
  }
  std::string id_owner = context.session_id ? *context.session_id : context.runtime_mode;
  std::vector<OpenAiToolCall> calls;
  for (size_t i = 0; i < attempt.pending_tool_calls.size(); ++i) {
    const PendingToolCall& pending = attempt.pending_tool_calls[i];
    if (is_blank(pending.name)) continue;
    OpenAiToolCall call;
    call.id = is_blank(pending.id) ? "call-" + id_owner + "-" + std::to_string(i + 1) : pending.id;
    call.name = pending.name;
    std::string arguments = trim_text(pending.arguments);
    call.arguments = Json::object();
    if (!arguments.empty()) {
      if (auto parsed = parse_bounded_json(arguments); parsed.ok()) call.arguments = std::move(parsed).value();
    }
    calls.push_back(std::move(call));
  }
  attempt.outcome.tool_calls = std::move(calls);
}

}  // namespace zarvo
