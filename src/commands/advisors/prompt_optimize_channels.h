// Writing an advisor's system prompt with the model of the "chat" mode.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

Result<Json> advisors_optimize_prompt(AppState& state, const Json& payload);
Result<Json> advisors_optimize_prompt_deep(AppState& state, const Json& payload);

}  // namespace zarvo
