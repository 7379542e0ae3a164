// The context-bound chat session channels.
#include "commands/chat_sessions_wander/context_session_channels.h"

#include <map>

#include "advisors/member_skills.h"
#include "app_state/store_access.h"
#include "commands/chat_sessions_wander/context_session_ops.h"
#include "commands/chat_sessions_wander/session_store_ops.h"
#include "commands/chat_sessions_wander/session_payloads.h"
#include "helpers/json_members.h"
#include "helpers/text_paths.h"
#include "helpers/time_ids.h"
#include "session/chat_session_context.h"
#include "session/session_summaries.h"
#include "session/session_transcript_writing.h"

namespace zarvo {

namespace {

struct ContextPayload {
  std::string context_id;
  std::string context_type;
  std::string title;
  std::optional<std::string> initial_context;
  Json extra = Json::object();
};

ContextPayload read_context_payload(const Json& payload) {
  ContextPayload out;
  out.context_id = payload_text(payload, "contextId").value_or(timestamped_id("context"));
  out.context_type = payload_text(payload, "contextType").value_or("context");
  out.title = payload_text(payload, "title").value_or("New Chat");
  out.initial_context = payload_text(payload, "initialContext");
  if (const Json* metadata = find_member(payload, "metadata"); metadata && metadata->is_object()) out.extra = *metadata;
  return out;
}

void add_working_directory(const Json& payload, Json& extra) {
  if (auto dir = payload_text(payload, "workingDirectory")) extra["workingDirectory"] = *dir;
}

std::optional<Json> patch_of(const Json& extra) {
  if (extra.empty()) return std::nullopt;
  return extra;
}

}  // namespace

std::string file_session_title(std::string_view path) {
  size_t cut = path.find_last_of("/\\");
  std::string_view name = cut == std::string_view::npos ? path : path.substr(cut + 1);
  if (name.empty() || name == "." || name == "..") return "Untitled";
  return std::string(name);
}

Result<Json> chat_list_context_sessions(AppState& state, const Json& payload) {
  std::string context_type = payload_text(payload, "contextType").value_or("");
  std::string context_id = payload_text(payload, "contextId").value_or("");
  ZARVO_TRY_ASSIGN(auto sessions, list_context_sessions_locked(state, context_type, context_id));
  std::map<std::string, std::optional<SessionTranscriptFileMeta>> metas;
  for (const auto& s : sessions) {
    auto meta = get_session_transcript_meta(state.store_path, s.id);
    metas[s.id] = meta.ok() ? *meta : std::nullopt;
  }
  return with_store(state, [&](const AppStore& store) {
    Json list = Json::array();
    for (const auto& s : sessions) list.push_back(describe_chat_session(store, s, metas[s.id]));
    return list;
  });
}

Result<Json> chat_create_context_session(AppState& state, const Json& payload) {
  ContextPayload request = read_context_payload(payload);
  if (request.context_type == "advisor-discussion") {
    request.extra["advisorId"] = request.context_id;
    auto ref = store_advisor_member_skill_ref(state, request.context_id);
    if (ref.ok() && *ref) member_skill_ref_for_session(request.extra, **ref);
    else clear_member_skill_metadata(request.extra);
  }
  add_working_directory(payload, request.extra);
  ZARVO_TRY_ASSIGN(ChatSessionRecord session,
                   create_context_session_locked(state, request.title, request.context_type, request.context_id,
                                                 request.initial_context, patch_of(request.extra)));
  ZARVO_TRY_STATUS(saved_or_session_taken_back(state, session.id));
  return record_to_value(session);
}

Result<Json> chat_get_or_create_context_session(AppState& state, const Json& payload) {
  ContextPayload request = read_context_payload(payload);
  add_working_directory(payload, request.extra);
  ZARVO_TRY_ASSIGN(ChatSessionRecord session,
                   get_or_create_context_session_locked(state, request.title, request.context_type, request.context_id,
                                                        request.initial_context, patch_of(request.extra)));
  return record_to_value(session);
}

Result<Json> chat_get_or_create_file_session(AppState& state, const Json& payload) {
  std::string path = payload_text(payload, "filePath").value_or("");
  ZARVO_TRY_ASSIGN(ChatSessionRecord session,
                   get_or_create_session_locked(state, "file-session:" + path_to_slug(path), file_session_title(path)));
  return record_to_value(session);
}

Result<Json> chat_bind_editor_session(AppState& state, const Json& payload) {
  auto request = read_record_value<EditorChatBindingRequest>(payload);
  if (!request.ok()) return Error{"invalid editor chat binding payload: " + request.error()};
  ZARVO_TRY_ASSIGN(ChatSessionRecord session, bind_editor_session_locked(state, *request));
  return record_to_value(session);
}

Result<Json> chat_create_diagnostics_session(AppState& state, const Json& payload) {
  ChatContextDefaults defaults = developer_diagnostics_context();
  ZARVO_TRY_ASSIGN(ChatSessionRecord session,
                   ensure_context_session_locked(state, payload_text(payload, "title").value_or(defaults.title),
                                                 payload_text(payload, "contextType").value_or(defaults.context_type),
                                                 payload_text(payload, "contextId").value_or(defaults.context_id)));
  return record_to_value(session);
}

}  // namespace zarvo
