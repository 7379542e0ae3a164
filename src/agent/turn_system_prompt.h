// The system prompt of one request of an interactive turn: the runtime
// system prompt followed by the session's output language policy, the
// manuscript a manuscript-editor session is bound to, and the session's
// resources.
#pragma once

#include <optional>
#include <string>

#include "json/json_write.h"

namespace zarvo {

struct AppState;

// Never fails; a block whose lookup fails is left out.
std::string build_turn_system_prompt(AppState& state, const std::optional<std::string>& session_id,
                                     const std::string& runtime_mode);

}  // namespace zarvo
