// The bodies of the chat session query and lifecycle channels ("chat:" and
// "sessions:"): listing, reading, creating, renaming, clearing, deleting,
// archiving, restoring, re-describing and forking chat sessions.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

Result<Json> chat_get_sessions(AppState& state, const Json& payload);
Result<Json> chat_get_messages(AppState& state, const Json& payload);
Result<Json> sessions_get(AppState& state, const Json& payload);
Result<Json> sessions_list(AppState& state, const Json& payload);
Result<Json> sessions_resume(AppState& state, const Json& payload);
Result<Json> sessions_fork(AppState& state, const Json& payload);
Result<Json> sessions_get_transcript(AppState& state, const Json& payload);
Result<Json> sessions_get_tool_results(AppState& state, const Json& payload);

Result<Json> chat_create_session(AppState& state, const Json& payload);
Result<Json> chat_rename_session(AppState& state, const Json& payload);
Result<Json> chat_delete_session(AppState& state, const Json& payload);
Result<Json> chat_clear_messages(AppState& state, const Json& payload);
Result<Json> chat_archive_session(AppState& state, const Json& payload);
Result<Json> chat_unarchive_session(AppState& state, const Json& payload);
Result<Json> chat_list_archived_sessions(AppState& state, const Json& payload);
Result<Json> chat_update_session_metadata(AppState& state, const Json& payload);

}  // namespace zarvo
