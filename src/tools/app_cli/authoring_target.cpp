#include "tools/app_cli/authoring_target.h"

#include "app_state/session_lookup.h"
#include "app_state/store_access.h"
#include "helpers/text_basics.h"

namespace zarvo {

namespace {

std::optional<std::string> non_blank_member(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  const std::string& text = it->get_ref<const std::string&>();
  if (trim_text(text).empty()) return std::nullopt;
  return text;
}

}  // namespace

Result<std::optional<AuthoringTarget>> current_authoring_target(const AppState& state, const std::string& session_id) {
  return with_store(state, [&](const AppStore& store) -> std::optional<AuthoringTarget> {
    const ChatSessionRecord* session = find_chat_session(store, session_id);
    if (session == nullptr || !session->metadata || !session->metadata->is_object()) return std::nullopt;
    auto project = non_blank_member(*session->metadata, "currentAuthoringProjectPath");
    if (!project || !non_blank_member(*session->metadata, "currentAuthoringContentPath")) return std::nullopt;
    return AuthoringTarget{*project};
  });
}

}  // namespace zarvo
