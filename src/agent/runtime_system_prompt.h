// The runtime system prompt of a model request: templates from the resource
// folder filled with the turn context, the program's fixed rules, and the
// per-turn blocks, in one of four layouts chosen by the runtime mode; with a
// report of how large each part is.
#pragma once

#include <optional>
#include <string>

#include "app_state/runtime_warm_records.h"

namespace zarvo {

struct AppState;

// Never fails: a part that cannot be had makes the prompt shorter. Without a
// session (and unless `skip_warmed`), a warmed prompt of the mode is handed
// out as it is.
RuntimePrompt build_runtime_system_prompt(AppState& state, const std::string& runtime_mode,
                                          const std::optional<std::string>& session_id, bool skip_warmed = false);
std::string runtime_system_prompt_text(AppState& state, const std::string& runtime_mode,
                                       const std::optional<std::string>& session_id, bool skip_warmed = false);

// The one-line description of the host program given to the model.
std::string pi_documentation_text();

}  // namespace zarvo
