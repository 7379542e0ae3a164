// The skill runs a torvane orchestration records for its project.
#include "torvane/skill_runs.h"

#include "helpers/json_members.h"
#include "helpers/time_ids.h"

namespace zarvo {

std::optional<Json> skill_run_entry(const Json& skill_id, const std::string& node_id, const std::string& agent_id,
                                    const std::string& task_id, const std::string& task_status) {
  auto skill = json_self_text(skill_id);
  if (!skill) return std::nullopt;
  return Json{{"agentId", agent_id}, {"nodeId", node_id},     {"recordedAt", now_millis_text()},
              {"skillId", *skill},   {"status", task_status}, {"taskId", task_id}};
}

std::vector<Json> skill_runs_for_task_graph(const Json& task_graph, const std::string& task_id,
                                            const std::string& task_status) {
  std::vector<Json> runs;
  if (!task_graph.is_object()) return runs;
  auto nodes = task_graph.find("nodes");
  if (nodes == task_graph.end() || !nodes->is_array()) return runs;
  for (const auto& node : *nodes) {
    std::string node_id = json_non_empty_string(node, "id").value_or("");
    std::string agent_id = json_non_empty_string(node, "agentId").value_or("");
    if (!node.is_object()) continue;
    auto skills = node.find("skillIds");
    if (skills == node.end() || !skills->is_array()) continue;
    for (const auto& skill : *skills)
      if (auto run = skill_run_entry(skill, node_id, agent_id, task_id, task_status)) runs.push_back(std::move(*run));
  }
  return runs;
}

}  // namespace zarvo
