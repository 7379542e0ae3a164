// The JSON forms of the orchestration plan's types.
#include "torvane/orchestration_plan.h"

namespace zarvo {

namespace {

template <class T>
Json array_of(const std::vector<T>& items) {
  Json out = Json::array();
  for (const T& item : items) out.push_back(to_json_value(item));
  return out;
}

Json optional_text(const std::optional<std::string>& text) { return text ? Json(*text) : Json(nullptr); }

}  // namespace

Json to_json_value(const TorvaneTaskNode& node) {
  return Json{{"id", node.id},
              {"title", node.title},
              {"agentId", variant_text(node.agent_id)},
              {"skillIds", node.skill_ids},
              {"requiredArtifacts", node.required_artifacts},
              {"outputSchema", node.output_schema},
              {"status", variant_text(node.status)}};
}

Json to_json_value(const TorvaneTaskEdge& edge) {
  return Json{{"from", edge.from}, {"to", edge.to}, {"dependencyType", variant_text(edge.dependency_type)}};
}

Json to_json_value(const TorvaneTaskGraph& graph) {
  return Json{{"id", graph.id},
              {"goal", graph.goal},
              {"platform", optional_text(graph.platform)},
              {"contentFormat", optional_text(graph.content_format)},
              {"nodes", array_of(graph.nodes)},
              {"edges", array_of(graph.edges)},
              {"createdAt", graph.created_at}};
}

Json to_json_value(const TorvaneAgentSpec& spec) {
  return Json{{"id", variant_text(spec.id)},
              {"mission", spec.mission},
              {"responsibilities", spec.responsibilities},
              {"allowedSkills", spec.allowed_skills},
              {"allowedTools", spec.allowed_tools},
              {"readableMemoryScopes", spec.readable_memory_scopes},
              {"outputSchema", spec.output_schema}};
}

Json to_json_value(const TorvaneSkillProfile& profile) {
  return Json{{"id", profile.id},
              {"domain", profile.domain},
              {"version", profile.version},
              {"inputSchema", profile.input_schema},
              {"outputSchema", profile.output_schema},
              {"instruction", profile.instruction},
              {"inputContract", profile.input_contract},
              {"outputContract", profile.output_contract},
              {"evaluationDimensions", profile.evaluation_dimensions}};
}

Json to_json_value(const TorvaneOrchestrationPlan& plan) {
  return Json{{"success", plan.success},
              {"runId", plan.run_id},
              {"mode", plan.mode},
              {"graph", to_json_value(plan.graph)},
              {"agentSpecs", array_of(plan.agent_specs)},
              {"skillProfiles", array_of(plan.skill_profiles)},
              {"memoryScopes", plan.memory_scopes},
              {"releasePolicy", plan.release_policy}};
}

}  // namespace zarvo
