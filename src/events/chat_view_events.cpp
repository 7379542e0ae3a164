// Mapping of runtime events to the chat view's events.
#include "events/chat_view_events.h"

#include "events/event_sink.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"

namespace zarvo {

namespace {

// The delta's "content" exactly as sent; none when it is no text or empty.
std::optional<std::string> delta_text(const Json& payload) {
  const Json* content = find_member(payload, "content");
  if (content == nullptr || !content->is_string() || content->get_ref<const std::string&>().empty())
    return std::nullopt;
  return content->get<std::string>();
}

void add_checkpoint_events(std::vector<std::pair<std::string, Json>>& out, const std::optional<std::string>& session_id,
                           const Json& payload) {
  std::string type = json_text(payload, "checkpointType");
  Json inner = member_or(payload, "payload", Json::object());
  if (type == "chat.error") {
    out.emplace_back("chat:error", inner);
  } else if (type == "chat.thought_end") {
    out.emplace_back("chat:thought-end", Json::object());
  } else if (type == "chat.plan_updated") {
    out.emplace_back("chat:plan-updated", Json{{"steps", member_or(inner, "steps", Json::array())}});
  } else if (type == "chat.response_end") {
    out.emplace_back("chat:response-end", Json{{"content", json_text(inner, "content")}});
  } else if (type == "chat.skill_activated") {
    out.emplace_back("chat:skill-activated",
                     Json{{"name", json_text(inner, "name")}, {"description", json_text(inner, "description")}});
  } else if (type == "chat.tool_confirm_request") {
    out.emplace_back("chat:tool-confirm-request", inner);
  } else if (type == "chat.session_title_updated") {
    // Without an inner id the event's own id is used exactly as passed.
    Json session = json_non_empty_string(inner, "sessionId") ? Json(*json_non_empty_string(inner, "sessionId"))
                   : session_id                              ? Json(*session_id)
                                                             : Json(nullptr);
    out.emplace_back("chat:session-title-updated", Json{{"sessionId", session}, {"title", json_text(inner, "title")}});
  }
}

}  // namespace

std::vector<std::pair<std::string, Json>> chat_events_for_runtime_event(std::string_view event_type,
                                                                        const std::optional<std::string>& session_id,
                                                                        const Json& payload) {
  std::vector<std::pair<std::string, Json>> out;
  if (!session_id) return out;
  std::string_view trimmed = trim_view(*session_id);
  if (trimmed.empty() || starts_with(trimmed, "session_wander_")) return out;

  if (event_type == "runtime:stream-start") {
    auto phase = json_non_empty_string(payload, "phase");
    if (!phase) return out;
    out.emplace_back("chat:phase-start", Json{{"name", *phase}});
    if (*phase == "thinking") out.emplace_back("chat:thought-start", Json::object());
  } else if (event_type == "runtime:text-delta") {
    // Each piece goes out as it came: its blanks and line breaks belong to the
    // text the view streams, so a piece is dropped only when it is empty.
    auto content = delta_text(payload);
    if (!content) return out;
    std::string stream = json_non_empty_string(payload, "stream").value_or("response");
    if (stream == "thought") {
      out.emplace_back("chat:thought-delta", Json{{"content", *content}});
      out.emplace_back("chat:thinking", Json{{"content", *content}});
    } else {
      out.emplace_back("chat:response-chunk", Json{{"content", *content}});
    }
  } else if (event_type == "runtime:tool-start") {
    out.emplace_back("chat:tool-start", Json{{"callId", json_text(payload, "callId")},
                                             {"name", json_text(payload, "name")},
                                             {"input", member_or(payload, "input", Json::object())},
                                             {"description", json_text(payload, "description")}});
  } else if (event_type == "runtime:tool-update" || event_type == "runtime:tool-end") {
    Json output = member_or(payload, "output", Json::object());
    bool partial = output.is_object() && output.contains("partial") && output["partial"].is_boolean() &&
                   output["partial"].get<bool>();
    if (partial) {
      out.emplace_back("chat:tool-update", Json{{"callId", json_text(payload, "callId")},
                                                {"name", json_text(payload, "name")},
                                                {"partial", json_text(output, "content")}});
    } else {
      out.emplace_back("chat:tool-end", Json{{"callId", json_text(payload, "callId")},
                                             {"name", json_text(payload, "name")},
                                             {"output", output}});
    }
  } else if (event_type == "runtime:checkpoint") {
    add_checkpoint_events(out, session_id, payload);
  }
  return out;
}

void map_runtime_event_to_chat_events(std::string_view event_type, const std::optional<std::string>& session_id,
                                      const Json& payload) {
  for (const auto& [name, body] : chat_events_for_runtime_event(event_type, session_id, payload))
    emit_event(name, body);
}

}  // namespace zarvo
