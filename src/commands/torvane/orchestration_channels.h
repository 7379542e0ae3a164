// "torvane:orchestration-plan" (the plan a goal gives) and
// "torvane:orchestration-registry" (the agent and skill catalog).
#pragma once

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct AppState;

Result<Json> torvane_orchestration_plan(AppState& state, const Json& payload);
Result<Json> torvane_orchestration_registry_channel(AppState& state, const Json& payload);

}  // namespace zarvo
