// How full a chat session's model context is, and compacting it on request.
#pragma once

#include <string>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

Result<Json> chat_get_context_usage(AppState& state, const Json& payload);
Result<Json> chat_compact_context(AppState& state, const Json& payload);

// The forced compaction under the store lock and its reply.
Result<Json> compact_session_context(AppState& state, const std::string& session_id);

}  // namespace zarvo
