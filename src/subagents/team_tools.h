// The team tools a team member runs against its collaboration session
// ("team.task.update" and the others). Real team tools arrive with the
// subagents; until then every call answers that they are not available.
#pragma once

#include <string>

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct AppStore;

// Runs one team tool on the locked store: "team tools not available" for now.
Result<Json> execute_team_tool(AppStore& store, const std::string& action, const Json& input);

}  // namespace zarvo
