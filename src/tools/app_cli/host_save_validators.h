// The save rules of the session's active skills, run before the command tool
// saves manuscript text of a known kind (a post or an article).
#pragma once

#include <optional>
#include <string_view>

#include "core/result.h"
#include "tools/app_cli/authoring_target.h"
#include "tools/executor/tool_host_context.h"

namespace zarvo {

// Nothing for a blank text, an unknown kind, no session or a failed lookup
// of its skills; else the combined refusal of the skills' rules.
Status run_host_save_validators(const InteractiveToolContext& ctx, std::optional<AuthoringKind> kind,
                                std::string_view text);

}  // namespace zarvo
