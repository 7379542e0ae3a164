// Mapping of runtime events to the chat view's events.
#include "events/chat_view_events.h"

#include "events/event_sink.h"
#include "helpers/text_basics.h"

namespace zarvo {

namespace {

// A string member trimmed; absent when missing, not a string or blank.
std::optional<std::string> text_member(const Json& value, const char* key) {
  if (!value.is_object()) return std::nullopt;
  auto it = value.find(key);
  if (it == value.end() || !it->is_string()) return std::nullopt;
  std::string trimmed = trim_text(it->get_ref<const std::string&>());
  if (trimmed.empty()) return std::nullopt;
  return trimmed;
}

std::string text_member_or_empty(const Json& value, const char* key) {
  return text_member(value, key).value_or(std::string());
}

// A member as is, or `fallback` when missing.
Json member_or(const Json& value, const char* key, Json fallback) {
  if (value.is_object()) {
    auto it = value.find(key);
    if (it != value.end()) return *it;
  }
  return fallback;
}

void add_checkpoint_events(std::vector<std::pair<std::string, Json>>& out, const std::optional<std::string>& session_id,
                           const Json& payload) {
  std::string type = text_member_or_empty(payload, "checkpointType");
  Json inner = member_or(payload, "payload", Json::object());
  if (type == "chat.error") {
    out.emplace_back("chat:error", inner);
  } else if (type == "chat.thought_end") {
    out.emplace_back("chat:thought-end", Json::object());
  } else if (type == "chat.plan_updated") {
    out.emplace_back("chat:plan-updated", Json{{"steps", member_or(inner, "steps", Json::array())}});
  } else if (type == "chat.response_end") {
    out.emplace_back("chat:response-end", Json{{"content", text_member_or_empty(inner, "content")}});
  } else if (type == "chat.skill_activated") {
    out.emplace_back("chat:skill-activated", Json{{"name", text_member_or_empty(inner, "name")},
                                                  {"description", text_member_or_empty(inner, "description")}});
  } else if (type == "chat.tool_confirm_request") {
    out.emplace_back("chat:tool-confirm-request", inner);
  } else if (type == "chat.session_title_updated") {
    // Without an inner id the event's own id is used exactly as passed.
    Json session = text_member(inner, "sessionId") ? Json(*text_member(inner, "sessionId"))
                   : session_id                    ? Json(*session_id)
                                                   : Json(nullptr);
    out.emplace_back("chat:session-title-updated",
                     Json{{"sessionId", session}, {"title", text_member_or_empty(inner, "title")}});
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
    auto phase = text_member(payload, "phase");
    if (!phase) return out;
    out.emplace_back("chat:phase-start", Json{{"name", *phase}});
    if (*phase == "thinking") out.emplace_back("chat:thought-start", Json::object());
  } else if (event_type == "runtime:text-delta") {
    auto content = text_member(payload, "content");
    if (!content) return out;
    std::string stream = text_member(payload, "stream").value_or("response");
    if (stream == "thought") {
      out.emplace_back("chat:thought-delta", Json{{"content", *content}});
      out.emplace_back("chat:thinking", Json{{"content", *content}});
    } else {
      out.emplace_back("chat:response-chunk", Json{{"content", *content}});
    }
  } else if (event_type == "runtime:tool-start") {
    out.emplace_back("chat:tool-start", Json{{"callId", text_member_or_empty(payload, "callId")},
                                             {"name", text_member_or_empty(payload, "name")},
                                             {"input", member_or(payload, "input", Json::object())},
                                             {"description", text_member_or_empty(payload, "description")}});
  } else if (event_type == "runtime:tool-update" || event_type == "runtime:tool-end") {
    Json output = member_or(payload, "output", Json::object());
    bool partial = output.is_object() && output.contains("partial") && output["partial"].is_boolean() &&
                   output["partial"].get<bool>();
    if (partial) {
      out.emplace_back("chat:tool-update", Json{{"callId", text_member_or_empty(payload, "callId")},
                                                {"name", text_member_or_empty(payload, "name")},
                                                {"partial", text_member_or_empty(output, "content")}});
    } else {
      out.emplace_back("chat:tool-end", Json{{"callId", text_member_or_empty(payload, "callId")},
                                             {"name", text_member_or_empty(payload, "name")},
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
