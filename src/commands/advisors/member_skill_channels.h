// The member skill channels of an advisor: distilling, checking, the
// overview, publishing, rolling back, discarding and evaluating.
#pragma once

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

Result<Json> members_distill_skill(AppState& state, const Json& payload);
Result<Json> members_evaluate_skill(AppState& state, const Json& payload);
Result<Json> members_compile_skill_package(AppState& state, const Json& payload);
Result<Json> advisors_inspect_member_skill(AppState& state, const Json& payload);
Result<Json> members_publish_skill_version(AppState& state, const Json& payload);
Result<Json> members_rollback_skill_version(AppState& state, const Json& payload);
Result<Json> advisors_discard_member_skill_candidate(AppState& state, const Json& payload);

}  // namespace zarvo
