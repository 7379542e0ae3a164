// The session's current authoring target: the manuscript project its editor
// is bound to, read from the session's metadata under the store lock.
#pragma once

#include <optional>
#include <string>

#include "core/result.h"

namespace zarvo {

struct AppState;

struct AuthoringTarget {
  std::string project_path;
};

// None for a missing session, metadata that is not an object, or a blank or
// missing "currentAuthoringProjectPath" or "currentAuthoringContentPath";
// "状态锁已损坏" on a broken store lock.
Result<std::optional<AuthoringTarget>> current_authoring_target(const AppState& state, const std::string& session_id);

}  // namespace zarvo
