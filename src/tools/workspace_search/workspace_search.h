// The workspace search behind `Search` on "workspace://" and the
// "workspace.search" action: files of the current space whose relative path
// or text contains a query, path hits before content hits, in relative-path
// byte order.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct AppState;

// Turns a tool's path text into a local path inside the space, or refuses.
using WorkspacePathResolver = std::function<Result<std::filesystem::path>(const std::string& path_text)>;

// The search over the folder that `resolve(".")` names; "path" in the
// payload goes through the same resolver.
Result<Json> search_workspace_with(const WorkspacePathResolver& resolve, const Json& payload);

// The search for a session's tool call, over its workspace paths.
Result<Json> search_workspace(AppState& state, const std::optional<std::string>& session_id, const Json& payload);

}  // namespace zarvo
