// Store operations of the context-bound chat sessions and the editor binding.
#include "commands/chat_sessions_wander/context_session_ops.h"

#include <utility>

#include "advisors/member_skill_ref.h"
#include "app_state/session_list_order.h"
#include "app_state/session_lookup.h"
#include "app_state/session_record_marks.h"
#include "app_state/store_access.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"
#include "helpers/time_ids.h"
#include "session/chat_session_context.h"
#include "session/chat_session_lifecycle.h"
#include "session/chat_sessions.h"

namespace zarvo {

namespace {

void note_timed(AppStore& store, const std::string& session_id) {
  const auto& sessions = store_list<ChatSessionRecord>(std::as_const(store));
  for (size_t i = 0; i < sessions.size(); ++i)
    if (sessions[i].id == session_id) return note_session_timed(store, i);
}

std::optional<std::string> metadata_text(const Json* metadata, std::string_view key) {
  if (!metadata) return std::nullopt;
  const Json* value = find_member(*metadata, key);
  if (!value || !value->is_string() || is_blank(value->get_ref<const std::string&>())) return std::nullopt;
  return trim_text(value->get_ref<const std::string&>());
}

ChatSessionRecord with_patch(AppStore& store, ChatSessionRecord session, const std::optional<Json>& patch) {
  if (auto patched = merge_session_metadata_patch(store, session.id, patch)) return *patched;
  return session;
}

}  // namespace

std::optional<ChatSessionRecord> merge_session_metadata_patch(AppStore& store, const std::string& session_id,
                                                              const std::optional<Json>& patch) {
  if (!patch || !patch->is_object()) return std::nullopt;
  ChatSessionRecord* session = find_chat_session(store, session_id);
  if (!session) return std::nullopt;
  Json metadata = session->metadata && session->metadata->is_object() ? *session->metadata : Json::object();
  for (const auto& [key, value] : patch->items()) metadata[key] = value;
  session->metadata = std::move(metadata);
  session->updated_at = now_millis_text();
  return *session;
}

std::optional<std::string> editor_initial_context(const EditorChatSessionBinding& binding,
                                                  const std::optional<std::string>& target_path, const Json* metadata) {
  if (auto given = trimmed_non_blank(binding.initial_context)) return given;
  auto first = [](std::initializer_list<std::optional<std::string>> choices) -> std::optional<std::string> {
    for (const auto& choice : choices)
      if (choice) return choice;
    return std::nullopt;
  };
  std::string mode =
      first({trimmed_non_blank(binding.mode_label), metadata_text(metadata, "associatedPackageWorkspaceModeLabel"),
             metadata_text(metadata, "associatedPackageWorkspaceMode")})
          .value_or("文件");
  std::string kind =
      first({trimmed_non_blank(binding.target_type_label), metadata_text(metadata, "associatedPackageKind")})
          .value_or("文件");
  auto path = first({trimmed_non_blank(target_path), metadata_text(metadata, "associatedFilePath"),
                     trimmed_non_blank(binding.file_path), trimmed_non_blank(binding.context_id)});
  if (!path) return std::nullopt;
  return "当前聊天窗口正处于" + mode + "模式，正在编辑的" + kind + "文件路径是" + *path;
}

Result<ChatSessionRecord> bind_editor_chat_session(AppStore& store, const EditorChatBindingRequest& request) {
  const EditorChatSessionBinding& binding = request.session;
  const std::string scope = text_ascii_lower(trim_text(binding.scope));
  Json metadata = request.metadata && request.metadata->is_object() ? *request.metadata : Json::object();
  const std::string context_type = is_blank(binding.context_type) ? "file" : trim_text(binding.context_type);
  const std::optional<std::string> target_path = trimmed_non_blank(binding.target_path);

  std::string session_id;
  if (scope == "file") {
    std::string path = trim_text(binding.file_path ? *binding.file_path : binding.context_id);
    if (path.empty()) return Error{"filePath is required for file-bound editor chat"};
    session_id = "file-session:" + path_to_slug(path);
    std::string title = binding.title && !is_blank(*binding.title) ? *binding.title : file_title_or_untitled(path);
    auto found =
        new_chat_session_record(session_rows_for_change<ChatSessionRecord>(store, session_id), session_id, title);
    if (found.created) mark_session_records_whole(store, session_id);
  } else if (scope == "context") {
    std::string context_id = trim_text(binding.context_id);
    if (context_id.empty()) return Error{"contextId is required for context-bound editor chat"};
    std::string title = binding.title && !is_blank(*binding.title) ? *binding.title : "New Chat";
    session_id = ensure_context_session(store, context_type, context_id, title, std::nullopt).id;
  } else {
    return Error{"unsupported editor chat binding scope: " + binding.scope};
  }

  metadata["contextType"] = context_type;
  metadata["contextId"] = binding.context_id;
  metadata["isContextBound"] = true;
  if (!metadata.contains("editorBindingVersion")) metadata["editorBindingVersion"] = 1;
  metadata["editorBindingScope"] = scope;
  if (!metadata_text(&metadata, "associatedFilePath") && target_path) metadata["associatedFilePath"] = *target_path;
  if (auto sentence = editor_initial_context(binding, target_path, &metadata)) metadata["initialContext"] = *sentence;
  (void)set_chat_session_metadata(store, session_id, std::move(metadata));
  const ChatSessionRecord* bound = find_chat_session(store, session_id);
  if (!bound) return Error{"failed to persist editor chat binding"};
  note_timed(store, session_id);
  return *bound;
}

Result<ChatSessionRecord> bind_editor_session_locked(AppState& state, const EditorChatBindingRequest& request) {
  auto bound = change_store(state, [&](AppStore& store) -> StoreChange<Result<ChatSessionRecord>> {
    auto result = bind_editor_chat_session(store, request);
    bool ok = result.ok();
    return {std::move(result), ok};
  });
  if (!bound.ok()) return Error{bound.error()};
  return std::move(bound).value();
}

Result<ChatSessionRecord> get_or_create_context_session_locked(AppState& state, const std::string& title,
                                                               const std::string& context_type,
                                                               const std::string& context_id,
                                                               const std::optional<std::string>& initial_context,
                                                               const std::optional<Json>& patch) {
  return change_store(state, [&](AppStore& store) {
    ChatSessionRecord session = ensure_context_session(store, context_type, context_id, title, initial_context);
    session = with_patch(store, std::move(session), patch);
    note_timed(store, session.id);
    return session;
  });
}

Result<ChatSessionRecord> create_context_session_locked(AppState& state, const std::string& title,
                                                        const std::string& context_type, const std::string& context_id,
                                                        const std::optional<std::string>& initial_context,
                                                        const std::optional<Json>& patch) {
  return change_store(state, [&](AppStore& store) {
    ChatSessionRecord session = create_context_bound_session(store, context_type, context_id, title, initial_context);
    mark_session_records_whole(store, session.id);
    session = with_patch(store, std::move(session), patch);
    note_timed(store, session.id);
    return session;
  });
}

Result<ChatSessionRecord> ensure_context_session_locked(AppState& state, const std::string& title,
                                                        const std::string& context_type,
                                                        const std::string& context_id) {
  return get_or_create_context_session_locked(state, title, context_type, context_id, std::nullopt, std::nullopt);
}

Result<ChatSessionRecord> get_or_create_session_locked(AppState& state, const std::string& session_id,
                                                       const std::string& title) {
  return change_store(state, [&](AppStore& store) -> StoreChange<ChatSessionRecord> {
    auto& sessions = session_rows_for_change<ChatSessionRecord>(store, session_id);
    auto found = new_chat_session_record(sessions, session_id, title);
    ChatSessionRecord session = sessions[found.index];
    if (found.created) {
      mark_session_records_whole(store, session.id);
      note_session_timed(store, found.index);
    }
    return {std::move(session), found.created};
  });
}

Result<std::optional<std::string>> store_advisor_member_skill_ref(const AppState& state,
                                                                  const std::string& advisor_id) {
  return with_store(state, [&](const AppStore& store) { return advisor_member_skill_ref(store, advisor_id); });
}

Result<std::vector<ChatSessionRecord>> list_context_sessions_locked(const AppState& state,
                                                                    const std::string& context_type,
                                                                    const std::string& context_id) {
  return with_store(state, [&](const AppStore& store) {
    const auto& sessions = store_list<ChatSessionRecord>(store);
    std::vector<ChatSessionRecord> matching;
    for (uint32_t p : chat_session_order(store))
      if (session_matches_context(sessions[p], context_type, context_id)) matching.push_back(sessions[p]);
    return matching;
  });
}

}  // namespace zarvo
