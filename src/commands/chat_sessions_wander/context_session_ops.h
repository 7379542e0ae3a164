// Store operations of the context-bound chat sessions and the editor binding.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"
#include "records/chat_records.h"
#include "records/record.h"

namespace zarvo {

struct AppStore;

// What an editor pane binds its chat session to.
struct EditorChatSessionBinding {
  std::string scope;
  std::optional<std::string> file_path;
  std::string context_type;
  std::string context_id;
  std::optional<std::string> title;
  std::optional<std::string> mode_label;
  std::optional<std::string> target_type_label;
  std::optional<std::string> target_path;
  std::optional<std::string> initial_context;

  static constexpr std::string_view record_name = "EditorChatSessionBinding";
  template <class Self = EditorChatSessionBinding>
  static constexpr auto record_fields() {
    return std::tuple{field("scope", &Self::scope),
                      field("filePath", &Self::file_path),
                      field("contextType", &Self::context_type),
                      field("contextId", &Self::context_id),
                      field("title", &Self::title),
                      field("modeLabel", &Self::mode_label),
                      field("targetTypeLabel", &Self::target_type_label),
                      field("targetPath", &Self::target_path),
                      field("initialContext", &Self::initial_context)};
  }
};

struct EditorChatBindingRequest {
  EditorChatSessionBinding session;
  std::optional<Json> metadata;

  static constexpr std::string_view record_name = "EditorChatBindingRequest";
  template <class Self = EditorChatBindingRequest>
  static constexpr auto record_fields() {
    return std::tuple{field("session", &Self::session), field("metadata", &Self::metadata)};
  }
};

// Merges the object's keys into the session's metadata (an object, or a new
// one) and stamps `updatedAt`; none for a patch that is no object or an
// unknown session. The caller holds the store.
std::optional<ChatSessionRecord> merge_session_metadata_patch(AppStore& store, const std::string& session_id,
                                                              const std::optional<Json>& patch);

// The sentence that tells the model what the editor pane edits.
std::optional<std::string> editor_initial_context(const EditorChatSessionBinding& binding,
                                                  const std::optional<std::string>& target_path, const Json* metadata);

// Binds (finding or creating) the session of the file or context. The caller
// holds the store.
Result<ChatSessionRecord> bind_editor_chat_session(AppStore& store, const EditorChatBindingRequest& request);

Result<ChatSessionRecord> bind_editor_session_locked(AppState& state, const EditorChatBindingRequest& request);
Result<ChatSessionRecord> get_or_create_context_session_locked(AppState& state, const std::string& title,
                                                               const std::string& context_type,
                                                               const std::string& context_id,
                                                               const std::optional<std::string>& initial_context,
                                                               const std::optional<Json>& patch);
Result<ChatSessionRecord> create_context_session_locked(AppState& state, const std::string& title,
                                                        const std::string& context_type, const std::string& context_id,
                                                        const std::optional<std::string>& initial_context,
                                                        const std::optional<Json>& patch);
Result<ChatSessionRecord> ensure_context_session_locked(AppState& state, const std::string& title,
                                                        const std::string& context_type, const std::string& context_id);
Result<ChatSessionRecord> get_or_create_session_locked(AppState& state, const std::string& session_id,
                                                       const std::string& title);
// The advisor's member-skill reference, read under the store lock.
Result<std::optional<std::string>> store_advisor_member_skill_ref(const AppState& state, const std::string& advisor_id);
// The sessions bound to the context, newest first.
Result<std::vector<ChatSessionRecord>> list_context_sessions_locked(const AppState& state,
                                                                    const std::string& context_type,
                                                                    const std::string& context_id);

}  // namespace zarvo
