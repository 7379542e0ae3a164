// Finding or creating chat sessions and reading context types from ids.
#include "session/chat_sessions.h"

#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "json/json_optional.h"
#include "session/chat_session_context.h"

namespace zarvo {

std::optional<std::string> context_type_from_session_id(const std::string& session_id) {
  constexpr std::string_view kContextPrefix = "context-session:";
  if (starts_with(session_id, kContextPrefix)) {
    std::string_view rest = std::string_view(session_id).substr(kContextPrefix.size());
    std::string_view type = trim_view(rest.substr(0, rest.find(':')));
    if (!type.empty()) return std::string(type);
    return std::nullopt;
  }
  if (starts_with(session_id, "file-session:")) return "file";
  return std::nullopt;
}

FoundOrCreatedSession new_chat_session_record(std::vector<ChatSessionRecord>& sessions,
                                              const std::optional<std::string>& session_id,
                                              const std::optional<std::string>& title) {
  if (session_id) {
    for (size_t i = 0; i < sessions.size(); ++i) {
      if (sessions[i].id == *session_id) return {i, false};
    }
  }
  ChatSessionRecord session;
  session.id = session_id ? *session_id : timestamped_id("session");
  session.title = title && !is_blank(*title) ? *title : "New Chat";
  session.created_at = now_millis_text();
  session.updated_at = session.created_at;
  if (auto type = context_type_from_session_id(session.id)) {
    session.metadata = Json{{"contextType", *type},
                            {"contextId", text_or_null(context_id_from_session_id(session.id))},
                            {"isContextBound", true}};
  }
  sessions.push_back(std::move(session));
  return {sessions.size() - 1, true};
}

}  // namespace zarvo
