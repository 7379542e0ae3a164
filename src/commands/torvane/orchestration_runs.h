// Making an orchestration plan real once the user confirmed its team: a
// pending "torvane_orchestration" runtime task carrying the plan, and a
// temporary team (one collaboration session, one member per agent the graph
// uses, one task per graph node wired by the graph's dependencies). Either
// all of it is stored or none of it.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app_state/app_store.h"
#include "core/result.h"
#include "json/json_write.h"
#include "torvane/orchestration_plan.h"

namespace zarvo {

struct AppState;

inline constexpr std::string_view kTeamPlanNotConfirmed =
    "创建 team 前必须先向用户列出团队成员和分工，并等待用户明确确认。确认后再传入 userConfirmedTeamPlan=true。";

// The agents the graph's nodes use, each once, in the order of first use.
std::vector<std::string> torvane_subagent_roles(const TorvaneOrchestrationPlan& plan);

struct TorvaneTeam {
  std::string session_id;
  Json snapshot;
};

// Appends the team to the locked store; on failure what was appended before
// it stays, for the caller to take back.
Result<TorvaneTeam> create_torvane_orchestration_team(AppStore& store, const TorvaneOrchestrationPlan& plan,
                                                      const std::optional<std::string>& runtime_task_id);

// The runtime task and the team in one hold of the store lock.
Result<Json> start_torvane_orchestration_run(AppState& state, const std::optional<std::string>& owner_session_id,
                                             const TorvaneOrchestrationPlan& plan, const std::string& project_id);

// "torvane:orchestration-create-run".
Result<Json> torvane_orchestration_create_run(AppState& state, const Json& payload);

}  // namespace zarvo
