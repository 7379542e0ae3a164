// A goal turned into an orchestration plan: the platform and content format
// its words name, the steps of the agent team and their dependencies, and
// the plan around the graph with the catalog and a fresh run id.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"
#include "torvane/orchestration_plan.h"

namespace zarvo {

TorvaneTaskNode new_torvane_task_node(std::string id, std::string title, TorvaneAgentId agent,
                                      std::vector<std::string> skill_ids, std::vector<std::string> required_artifacts,
                                      std::string output_schema);

TorvaneTaskGraph build_torvane_task_graph(std::string_view goal);

// The goal is the first of "goal", "task" and "message" holding a non-blank
// text; "goal is required" without one.
Result<TorvaneOrchestrationPlan> create_torvane_orchestration_run(const Json& payload);

}  // namespace zarvo
