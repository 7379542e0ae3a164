// Image generation from the command tool: one request of the payload and
// options, the session's defaults and references, and for a set of several
// pictures in a chat session the planning discipline (a plan, a shared style
// anchor and, outside an automatic generation agent, the user's
// confirmation) after the image-director skill was activated.
#pragma once

#include <optional>
#include <string>
#include <utility>

#include "core/result.h"
#include "json/json_write.h"
#include "tools/app_cli/cli_options.h"
#include "tools/executor/tool_host_context.h"

namespace zarvo {

Result<Json> app_cli_image_generate(const InteractiveToolContext& ctx, const ParsedCliOptions& options,
                                    const Json& payload);

// The enabled "image-director" skill admitted in the runtime mode: its name
// and description; none otherwise.
Result<std::optional<std::pair<std::string, std::string>>> find_image_director_skill(AppState& state,
                                                                                     const std::string& runtime_mode);

// A session whose metadata says it runs as an automatic generation agent.
Result<bool> is_generation_agent_auto_session(AppState& state, const std::string& session_id);

}  // namespace zarvo
