// The session-resources namespace and actions of the command tool: the
// calling session's resources listed (filtered and limited) and one found by
// its id, reference or path.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"
#include "tools/executor/tool_host_context.h"

namespace zarvo {

struct AppState;

// The session resource listing under the store lock.
Result<Json> list_session_resources_locked(const AppState& state, const std::string& session_id,
                                           bool include_child_sessions, size_t limit,
                                           const std::optional<std::string>& kind,
                                           const std::optional<std::string>& query);

// The context's session wins over the payload's "sessionId"; limit 20 by
// default, 0 read as 1, at most 100.
Result<Json> app_cli_session_resource_list(const InteractiveToolContext& ctx, const Json& payload);
// The first of the first 100 items whose id, reference or path is the
// payload's "id" (else "reference").
Result<Json> app_cli_session_resource_get(const InteractiveToolContext& ctx, const Json& payload);

// "get", or "list"/"search"/no verb; no options are read.
Result<Json> app_cli_session_resources_domain(const InteractiveToolContext& ctx, const std::vector<std::string>& words,
                                              const Json& payload);

}  // namespace zarvo
