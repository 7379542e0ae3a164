// The torvane sessions and their metadata.
#include "torvane/torvane_sessions.h"

#include "app_state/app_state.h"
#include "app_state/store_access.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"
#include "session/chat_session_context.h"
#include "session/chat_session_ensure.h"

namespace zarvo {

namespace {

constexpr std::string_view kSingletonPrefix = "torvane-singleton:";
constexpr std::string_view kSessionPrefix = "context-session:torvane:";

Result<std::string> upsert_session(AppState& state, const std::string& session_id, const std::string& title,
                                   const std::string& space_id, const std::string& context_id,
                                   const std::optional<std::string>& kind, const std::optional<std::string>& id) {
  return ensure_chat_session(state, session_id, title, [&](ChatSessionRecord& session) {
    mark_torvane_session(session, space_id, context_id, kind, id);
  });
}

}  // namespace

std::string torvane_singleton_context_id(const std::string& space_id) {
  return std::string(kSingletonPrefix) + space_id;
}

std::string torvane_singleton_session_id(const std::string& space_id) {
  return std::string(kSessionPrefix) + path_to_slug(torvane_singleton_context_id(space_id));
}

std::string torvane_automation_session_id(const std::string& space_id, const std::string& kind, const std::string& id) {
  return std::string(kSessionPrefix) + path_to_slug("automation:" + space_id + ":" + kind + ":" + id);
}

std::string torvane_automation_title(const std::string& title) {
  std::string trimmed = trim_text(title);
  return trimmed.empty() ? std::string("Torvane 自动化") : trimmed;
}

void mark_torvane_session(ChatSessionRecord& session, const std::string& space_id, const std::string& context_id,
                          const std::optional<std::string>& automation_kind,
                          const std::optional<std::string>& automation_id) {
  apply_advisor_discussion_context(session, "torvane", context_id, std::nullopt);
  Json metadata = session.metadata && session.metadata->is_object() ? *session.metadata : Json::object();
  metadata["surface"] = "torvane";
  metadata["runtimeSurface"] = "torvane";
  metadata["runtimeMode"] = "torvane";
  std::string space = trim_text(space_id);
  Json context{{"surface", "torvane"},
               {"spaceId", space},
               {"contextId", context_id},
               {"profileContext", Json{{"kind", "torvane-profile"}, {"spaceId", space}}}};
  if (auto kind = trimmed_non_blank(automation_kind)) context["sourceKind"] = *kind;
  if (auto id = trimmed_non_blank(automation_id)) context["sourceTaskId"] = *id;
  metadata["torvaneContext"] = std::move(context);
  session.metadata = std::move(metadata);
}

Result<std::string> ensure_torvane_turn_session(AppState& state, const std::string& session_id,
                                                const std::string& title, const std::string& context_id,
                                                const std::optional<std::string>& automation_kind,
                                                const std::optional<std::string>& automation_id) {
  std::string space_id =
      starts_with(context_id, kSingletonPrefix) ? context_id.substr(kSingletonPrefix.size()) : std::string("default");
  return upsert_session(state, session_id, title, space_id, context_id, automation_kind, automation_id);
}

Result<std::string> upsert_torvane_automation_session(AppState& state, const std::string& session_id,
                                                      const std::string& title, const std::string& space_id,
                                                      const std::string& context_id,
                                                      const std::optional<std::string>& automation_kind,
                                                      const std::optional<std::string>& automation_id) {
  return upsert_session(state, session_id, title, space_id, context_id, automation_kind, automation_id);
}

Result<std::string> ensure_torvane_automation_session(AppState& state,
                                                      const std::optional<std::string>& automation_kind,
                                                      const std::optional<std::string>& automation_id,
                                                      const std::string& title) {
  ZARVO_TRY_ASSIGN(std::string space_id, read_active_space_id(state));
  bool task = trimmed_non_blank(automation_kind) && trimmed_non_blank(automation_id);
  std::string session_id = task ? torvane_automation_session_id(space_id, *automation_kind, *automation_id)
                                : torvane_singleton_session_id(space_id);
  return upsert_torvane_automation_session(state, session_id, torvane_automation_title(title), space_id,
                                           torvane_singleton_context_id(space_id), automation_kind, automation_id);
}

}  // namespace zarvo
