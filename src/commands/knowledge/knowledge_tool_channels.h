// The knowledge library's channels over the knowledge tool: listing,
// searching and reading a scope's knowledge without a chat session.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// "knowledge:glob": the tool's list operation over the payload.
Result<Json> knowledge_glob_channel(AppState& state, const Json& payload);
// "knowledge:grep": the tool's search operation over the payload.
Result<Json> knowledge_grep_channel(AppState& state, const Json& payload);
// "knowledge:read": the tool's read operation over the payload.
Result<Json> knowledge_read_channel(AppState& state, const Json& payload);

}  // namespace zarvo
