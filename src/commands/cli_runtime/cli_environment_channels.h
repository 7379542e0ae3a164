// The "cli-runtime:" channels of the managed environments: making sure the
// environment of a scope exists, and listing the stored ones.
#pragma once

#include <vector>

#include "core/result.h"
#include "json/json_write.h"
#include "records/cli_records.h"

namespace zarvo {

struct AppState;

// The list in stored order with its words shown.
Json environment_list_answer(const std::vector<CliEnvironmentRecord>& environments);

Result<Json> create_environment_channel(AppState& state, const Json& payload);
Result<Json> list_environments_channel(AppState& state, const Json& payload);

}  // namespace zarvo
