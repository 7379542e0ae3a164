// What a session's task requirements make a turn do: the opening prompt
// that demands the required steps, the progress each successful tool call
// makes towards them, the follow-up prompt for steps still missing, and the
// notices about the bound manuscript project.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "agent/turn_run_state.h"
#include "json/json_write.h"
#include "session/session_turn_facts.h"

namespace zarvo {

// What the turn has done towards the requirements.
struct RequirementProgress {
  RequiredStepProgress steps;
  std::optional<std::string> saved_path;
  std::optional<std::string> saved_body;
};

bool any_requirement(const SessionTaskRequirements& requirements);
// The opening sentences and those of each set requirement, joined by blanks.
std::string requirement_prompt(const SessionTaskRequirements& requirements);
// "当前任务还没有完成这些必需动作：…" with the phrases joined by "、".
std::string missing_actions_prompt(const std::vector<std::string>& missing);
std::string unsaved_manuscript_notice(const std::string& bound_project);
std::string project_bound_notice(const std::string& bound_project);

// The progress a successful call makes; only flags whose requirement is set
// are looked at.
void update_requirement_progress(RequirementProgress& progress, const SessionTaskRequirements& requirements,
                                 const std::string& tool_name, const Json& arguments, const Json& result);

// A failed "workflow" call whose error asks for a real save.
bool workflow_error_wants_save(const std::string& tool_name, const std::string& error_text);
// A "workflow" call that created a manuscript project.
bool creates_manuscript_project(const std::string& tool_name, const Json& arguments);
// The project a create-project result names, else the fallback.
std::string created_project_path(const Json& result, const std::string& fallback);

// The reply reads as a run summary of a saved manuscript.
bool reads_as_run_summary(const std::string& reply);
// An earlier turn's stored workflow result that saved the manuscript.
bool message_saved_manuscript(const Json& message);

}  // namespace zarvo
