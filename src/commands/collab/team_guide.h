// A team room from a plan the user confirmed: the session, its coordinator,
// one member per planned member and one task per planned task, made under one
// hold of the store lock. A plan that fails midway leaves nothing behind.
#pragma once

#include <vector>

#include "commands/collab/collab_frame.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct AppStore;

// The store work: the events to send (members, tasks, then the session) and
// the answer, or the first error with the store as it was.
Result<CollabChange> build_team_from_plan(AppStore& store, const Json& plan);
Result<Json> team_runtime_guide_create(AppState& state, const Json& payload);

inline constexpr std::string_view kTeamPlanConfirmationRequired =
    "TEAM_PLAN_CONFIRMATION_REQUIRED: 创建 team 前必须先向用户列出团队成员和分工，并等待用户明确确认。"
    "确认后再调用本动作，并传入 userConfirmedTeamPlan=true。";

}  // namespace zarvo
