// What a chat session's id and metadata say about its context: the runtime
// mode it runs in, the context id it is bound to, the newest session, and the
// output language a session asks for.
#pragma once

#include <optional>
#include <string>

#include "records/chat_records.h"

namespace zarvo {

struct AppStore;

// "context-session:<type>:<id…>" gives the trimmed "<id…>"; "file-session:<x>"
// gives "<x>" as written; none when blank or for any other id.
std::optional<std::string> context_id_from_session_id(const std::string& session_id);
// The session's runtime mode (its agent profile); "chat" by default.
std::string session_context_type(const AppStore& store, const std::string& session_id);
// Id of the session with the greatest updatedAt text, else "tool-confirmation".
std::string latest_confirmation_key(const AppStore& store);
// Binds the session to a context in its metadata.
void apply_advisor_discussion_context(ChatSessionRecord& session, const std::string& context_type,
                                      const std::string& context_id, const std::optional<std::string>& initial_context);

// True when the metadata's contextType and contextId texts equal the given
// ones, each side trimmed.
bool session_matches_context(const ChatSessionRecord& session, const std::string& context_type,
                             const std::string& context_id);

// The developer diagnostics chat session's context: type, id and title.
struct ChatContextDefaults {
  std::string context_type;
  std::string context_id;
  std::string title;
};
ChatContextDefaults developer_diagnostics_context();

// "zh"/"zh-cn"/"zh-hans" -> "zh-CN", "en"/"en-us" -> "en-US", and so for
// ms-MY, th-TH and vi-VN; none for any other form.
std::optional<std::string> normalize_output_language_code(const std::string& text);
// "Simplified Chinese", "English", "Malay", "Thai" or "Vietnamese".
std::optional<std::string> output_language_name(const std::string& code);

}  // namespace zarvo
