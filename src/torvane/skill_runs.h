// The skill runs of a torvane project: which skill each agent of the task
// graph runs, for which runtime task.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "json/json_write.h"

namespace zarvo {

// {"agentId", "nodeId", "recordedAt", "skillId", "status", "taskId"}; none
// when the skill id is not a text or is blank.
std::optional<Json> skill_run_entry(const Json& skill_id, const std::string& node_id, const std::string& agent_id,
                                    const std::string& task_id, const std::string& task_status);

// The entries of every node of the graph's "nodes", in node order and within
// a node in "skillIds" order.
std::vector<Json> skill_runs_for_task_graph(const Json& task_graph, const std::string& task_id,
                                            const std::string& task_status);

}  // namespace zarvo
