// The chat sessions bound to something: a context (type and id), a file, an
// editor pane's file or context, the developer diagnostics view.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

Result<Json> chat_list_context_sessions(AppState& state, const Json& payload);
Result<Json> chat_create_context_session(AppState& state, const Json& payload);
Result<Json> chat_get_or_create_context_session(AppState& state, const Json& payload);
Result<Json> chat_get_or_create_file_session(AppState& state, const Json& payload);
Result<Json> chat_bind_editor_session(AppState& state, const Json& payload);
Result<Json> chat_create_diagnostics_session(AppState& state, const Json& payload);

// The file name of a path split at "/" and "\": "Untitled" for an empty
// path, a bare root or a path ending in "." or "..".
std::string file_session_title(std::string_view path);

}  // namespace zarvo
