// Session context lookups from ids and metadata.
#include "session/chat_session_context.h"

#include <array>
#include <string_view>
#include <utility>

#include "app_state/store_lists.h"
#include "helpers/text_basics.h"
#include "llm_transport/turn_model_settings.h"
#include "session/chat_sessions.h"

namespace zarvo {

std::optional<std::string> context_id_from_session_id(const std::string& session_id) {
  size_t first = session_id.find(':');
  if (first != std::string::npos && std::string_view(session_id).substr(0, first) == "context-session") {
    size_t second = session_id.find(':', first + 1);
    if (second == std::string::npos) return std::nullopt;
    std::string id = trim_text(std::string_view(session_id).substr(second + 1));
    if (id.empty()) return std::nullopt;
    return id;
  }
  if (starts_with(session_id, "file-session:")) {
    std::string rest = session_id.substr(first + 1);
    if (is_blank(rest)) return std::nullopt;
    return rest;
  }
  return std::nullopt;
}

std::string session_context_type(const AppStore& store, const std::string& session_id) {
  std::optional<std::string> choice;
  for (const ChatSessionRecord& session : store_list<ChatSessionRecord>(std::as_const(store))) {
    if (session.id != session_id) continue;
    if (session.metadata && session.metadata->is_object()) {
      const Json& metadata = *session.metadata;
      auto profile = metadata.find("agentProfile");
      auto type = metadata.find("contextType");
      if (profile != metadata.end() && *profile == "manuscript-editor") choice = "manuscript-editor";
      else if (type != metadata.end() && type->is_string()) choice = type->get<std::string>();
    }
    break;
  }
  if (!choice) choice = context_type_from_session_id(session_id);
  return agent_profile_for_context(choice.value_or("chat"));
}

std::string latest_confirmation_key(const AppStore& store) {
  const ChatSessionRecord* latest = nullptr;
  for (const ChatSessionRecord& session : store_list<ChatSessionRecord>(std::as_const(store)))
    if (!latest || !(session.updated_at < latest->updated_at)) latest = &session;
  return latest ? latest->id : "tool-confirmation";
}

void apply_advisor_discussion_context(ChatSessionRecord& session, const std::string& context_type,
                                      const std::string& context_id,
                                      const std::optional<std::string>& initial_context) {
  Json metadata = session.metadata && session.metadata->is_object() ? *session.metadata : Json::object();
  metadata["contextType"] = context_type;
  metadata["contextId"] = context_id;
  if (trim_view(context_type) == "advisor-discussion") metadata["advisorId"] = context_id;
  metadata["isContextBound"] = true;
  if (initial_context && !is_blank(*initial_context)) metadata["initialContext"] = trim_text(*initial_context);
  session.metadata = std::move(metadata);
}

bool session_matches_context(const ChatSessionRecord& session, const std::string& context_type,
                             const std::string& context_id) {
  if (!session.metadata || !session.metadata->is_object()) return false;
  auto same = [&](const char* key, const std::string& want) {
    auto it = session.metadata->find(key);
    return it != session.metadata->end() && it->is_string() &&
           trim_view(it->get_ref<const std::string&>()) == trim_view(want);
  };
  return same("contextType", context_type) && same("contextId", context_id);
}

ChatContextDefaults developer_diagnostics_context() {
  return {"diagnostics", "developer-diagnostics", "Developer Diagnostics"};
}

namespace {

struct OutputLanguage {
  std::string_view code;
  std::string_view name;
  std::array<std::string_view, 3> forms;
};

constexpr std::array<OutputLanguage, 5> kOutputLanguages = {{
    {"zh-CN", "Simplified Chinese", {"zh-hans", "zh-cn", "zh"}},
    {"en-US", "English", {"en-us", "en", ""}},
    {"ms-MY", "Malay", {"ms-my", "ms", ""}},
    {"th-TH", "Thai", {"th-th", "th", ""}},
    {"vi-VN", "Vietnamese", {"vi-vn", "vi", ""}},
}};

const OutputLanguage* find_output_language(const std::string& text) {
  std::string form = text_ascii_lower(trim_view(text));
  if (form.empty()) return nullptr;
  for (const OutputLanguage& language : kOutputLanguages)
    for (std::string_view known : language.forms)
      if (!known.empty() && known == form) return &language;
  return nullptr;
}

}  // namespace

std::optional<std::string> normalize_output_language_code(const std::string& text) {
  if (const OutputLanguage* language = find_output_language(text)) return std::string(language->code);
  return std::nullopt;
}

std::optional<std::string> output_language_name(const std::string& code) {
  if (const OutputLanguage* language = find_output_language(code)) return std::string(language->name);
  return std::nullopt;
}

}  // namespace zarvo
