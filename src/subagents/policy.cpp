// Spawn options and the entry of each role: stage, model configuration and the
// torvane task context.
#include "subagents/policy.h"

#include <algorithm>
#include <array>
#include <string_view>
#include <utility>

#include "helpers/graph_role_lines.h"
#include "helpers/json_members.h"
#include "helpers/runtime_modes.h"
#include "helpers/tool_family.h"
#include "agent_runs/task_runtime.h"

namespace zarvo {

namespace {

bool contains(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

bool is_reviewer(const std::string& role) { return role == "reviewer" || role == "review_agent"; }

Json member_text_or_null(const Json& object, std::string_view key) {
  auto text = json_non_empty_string(object, key);
  return text ? Json(*text) : Json(nullptr);
}

const Json* array_member(const Json& object, std::string_view key) {
  const Json* value = find_member(object, key);
  return value && value->is_array() ? value : nullptr;
}

// The trimmed, non-empty strings of a node's "skillIds", in order.
std::vector<std::string> node_skill_ids(const Json* node) {
  std::vector<std::string> ids;
  if (!node) return ids;
  if (const Json* skills = array_member(*node, "skillIds"))
    for (const Json& skill : *skills)
      if (auto id = json_self_text(skill)) ids.push_back(std::move(*id));
  return ids;
}

}  // namespace

std::vector<std::string> read_name_list(const Json* value) {
  std::vector<std::string> names;
  if (!value || !value->is_array()) return names;
  for (const Json& element : *value) {
    auto text = json_self_text(element);
    if (!text) continue;
    std::string name = canonical_tool_family(*text);
    if (!contains(names, name)) names.push_back(std::move(name));
  }
  return names;
}

std::vector<std::string> default_tool_families(const std::string& runtime_mode) {
  std::vector<std::string> families;
  for (std::string_view family : mode_tool_families(parse_runtime_mode(runtime_mode))) families.emplace_back(family);
  return families;
}

SubagentSpawnOptions read_spawn_options_record(const std::string& runtime_mode, const Json* options) {
  SubagentSpawnOptions record;
  std::vector<std::string> defaults = default_tool_families(runtime_mode);
  const bool has_object = options && options->is_object();
  std::vector<std::string> requested =
      has_object ? read_name_list(find_member(*options, "allowedTools")) : std::vector<std::string>{};
  if (requested.empty()) {
    record.allowed_tools = std::move(defaults);
  } else {
    for (std::string& family : requested)
      if (contains(defaults, family)) record.allowed_tools.push_back(std::move(family));
  }
  if (!has_object) return record;
  record.model = first_payload_text(*options, {"subagentModel", "modelOverride"});
  record.reasoning_effort = first_payload_text(*options, {"reasoningEffort", "reasoningEffortOverride"});
  record.system_prompt_patch = json_non_empty_string(*options, "systemPromptPatch");
  if (const Json* metadata = find_member(*options, "subagentMetadata")) record.subagent_metadata = *metadata;
  return record;
}

std::vector<SubagentSpawnSpec> read_subagent_spawn_options(const IntentRoute& route, const std::string& runtime_mode,
                                                           const std::string& parent_task_id,
                                                           const std::optional<std::string>& parent_session_id,
                                                           const Json* options, const Json* model_config) {
  SubagentSpawnOptions spawn_options = read_spawn_options_record(runtime_mode, options);
  std::vector<std::string> roles;
  if (options && options->is_object()) roles = read_name_list(find_member(*options, "subagentRoles"));
  if (roles.empty()) roles = recommended_role_for_intent(intent_route_value_or_empty(route));
  std::vector<SubagentSpawnSpec> specs;
  specs.reserve(roles.size());
  SubagentSpecCounters counters;
  for (const std::string& role : roles)
    build_subagent_spawn_spec(specs, role, runtime_mode, parent_task_id, spawn_options, model_config, options,
                              parent_session_id, counters);
  return specs;
}

uint64_t subagent_stage_for_role(const std::string& role, uint64_t counter) {
  static constexpr std::array<std::pair<std::string_view, uint64_t>, 8> kStages = {{
      {"planner", 0},
      {"research_agent", 0},
      {"insight_agent", 1},
      {"script_agent", 2},
      {"storyboard_agent", 3},
      {"media_agent", 4},
      {"editor_agent", 5},
      {"publish_agent", 6},
  }};
  if (is_reviewer(role)) return kLastSubagentStage;
  for (const auto& [name, stage] : kStages)
    if (name == role) return stage;
  return counter / 4 + 1;
}

void build_subagent_spawn_spec(std::vector<SubagentSpawnSpec>& specs, const std::string& role,
                               const std::string& runtime_mode, const std::string& parent_task_id,
                               const SubagentSpawnOptions& spawn_options, const Json* model_config, const Json* options,
                               const std::optional<std::string>& parent_session_id, SubagentSpecCounters& counters) {
  SubagentSpawnSpec spec;
  spec.role_id = role;
  spec.runtime_mode = runtime_mode;
  spec.parent_task_id = parent_task_id;
  spec.spawn_options = spawn_options;
  spec.parent_session_id = parent_session_id;
  if (options && options->is_object()) spec.collab_session_id = json_non_empty_string(*options, "collabSessionId");
  if (is_reviewer(role)) {
    spec.stage = kLastSubagentStage;
  } else if (runtime_mode == "torvane") {
    spec.stage = counters.position;
  } else {
    spec.stage = subagent_stage_for_role(role, counters.stage_counter);
    if (role != "planner") ++counters.stage_counter;
  }
  spec.model_config = subagent_model_config(model_config, spawn_options);
  spec.task_context = build_torvane_task_context(role, runtime_mode, parent_task_id, options);
  ++counters.position;
  specs.push_back(std::move(spec));
}

Json subagent_model_config(const Json* model_config, const SubagentSpawnOptions& spawn_options) {
  Json config = model_config ? *model_config : Json::object();
  if (!config.is_object()) return config;
  if (spawn_options.model) config["modelName"] = *spawn_options.model;
  if (spawn_options.reasoning_effort) config["reasoningEffort"] = *spawn_options.reasoning_effort;
  return config;
}

std::optional<size_t> next_matching_skill_profile(const Json& profiles, const std::vector<std::string>& skill_ids,
                                                  size_t from) {
  for (size_t i = from; i < profiles.size(); ++i) {
    auto id = json_non_empty_string(profiles[i], "id");
    if (id && contains(skill_ids, *id)) return i;
  }
  return std::nullopt;
}

std::optional<Json> build_torvane_task_context(const std::string& role, const std::string& runtime_mode,
                                               const std::string& parent_task_id, const Json* options) {
  if (!options || !options->is_object()) return std::nullopt;
  const Json* graph = find_member(*options, "torvaneTaskGraph");
  if (!graph) return std::nullopt;
  const Json* node = nullptr;
  if (const Json* nodes = array_member(*graph, "nodes")) {
    for (const Json& candidate : *nodes) {
      auto agent = json_non_empty_string(candidate, "agentId");
      if (agent && *agent == role) {
        node = &candidate;
        break;
      }
    }
  }
  if (!node && runtime_mode != "torvane") return std::nullopt;
  std::string node_id = node ? json_non_empty_string(*node, "id").value_or(role) : role;

  Json skill_profiles = Json::array();
  std::vector<std::string> skill_ids = node_skill_ids(node);
  const Json* profiles = array_member(*options, "torvaneSkillProfiles");
  if (profiles && !skill_ids.empty())
    for (auto i = next_matching_skill_profile(*profiles, skill_ids, 0); i;
         i = next_matching_skill_profile(*profiles, skill_ids, *i + 1))
      skill_profiles.push_back((*profiles)[*i]);

  Json upstream = Json::array();
  Json downstream = Json::array();
  if (const Json* edges = array_member(*graph, "edges")) {
    for (const Json& edge : *edges) {
      if (auto from = task_graph_neighbor("upstream", node_id, edge)) upstream.push_back(*from);
      if (auto to = task_graph_neighbor("downstream", node_id, edge)) downstream.push_back(*to);
    }
  }

  Json context = Json::object();
  context["source"] = "torvane-orchestrator";
  context["parentTaskId"] = parent_task_id;
  context["runId"] = member_text_or_null(*options, "runId");
  context["projectId"] = member_text_or_null(*options, "projectId");
  context["graphId"] = member_text_or_null(*options, "graphId");
  context["platform"] = member_or(*graph, "platform", nullptr);
  context["contentFormat"] = member_or(*graph, "contentFormat", nullptr);
  context["node"] = node ? *node : Json{{"id", role}, {"agentId", role}};
  context["skillProfiles"] = std::move(skill_profiles);
  context["upstreamNodeIds"] = std::move(upstream);
  context["downstreamNodeIds"] = std::move(downstream);
  context["graph"] = *graph;
  return context;
}

}  // namespace zarvo
