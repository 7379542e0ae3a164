// Making a confirmed orchestration plan real.
#include "commands/torvane/orchestration_runs.h"

#include <algorithm>
#include <array>
#include <map>

#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "json/json_optional.h"
#include "llm_transport/intent_routing.h"
#include "records/collab_records.h"
#include "records/runtime_records.h"
#include "collab/collab_members.h"
#include "collab/collab_sessions.h"
#include "collab/collab_tasks.h"
#include "collab/collab_values.h"
#include "agent_runs/task_runtime.h"
#include "torvane/task_graph.h"

namespace zarvo {

namespace {

constexpr std::array<std::string_view, 15> kAgentDisplayNames = {
    "Research Agent", "Insight Agent",    "Topic Agent",           "Note Architect Agent", "Script Agent",
    "Copy Agent",     "Storyboard Agent", "Visual Director Agent", "Media Agent",          "Image Agent",
    "Layout Agent",   "Editor Agent",     "Publish Agent",         "Compliance Agent",     "Review Agent",
};

std::string_view agent_display_name(TorvaneAgentId id) { return kAgentDisplayNames[static_cast<size_t>(id)]; }

Json json_list(const auto& items) {
  Json list = Json::array();
  for (const auto& item : items) list.push_back(to_json_value(item));
  return list;
}

Json member_metadata(const TorvaneAgentSpec& spec) {
  return Json{{"temporary", true},
              {"memoryScopes", Json(spec.readable_memory_scopes)},
              {"outputSchema", spec.output_schema}};
}

Json node_task_metadata(const TorvaneOrchestrationPlan& plan, const TorvaneTaskNode& node) {
  return Json{{"runId", plan.run_id},
              {"graphId", plan.graph.id},
              {"nodeId", node.id},
              {"agentId", variant_text(node.agent_id)},
              {"skillIds", Json(node.skill_ids)},
              {"requiredArtifacts", Json(node.required_artifacts)},
              {"outputSchema", node.output_schema},
              {"temporaryTeam", true}};
}

bool team_plan_confirmed(const Json& payload) {
  if (json_bool_member(payload, "userConfirmedTeamPlan") == true) return true;
  const Json* metadata = find_member(payload, "metadata");
  return metadata && json_bool_member(*metadata, "userConfirmedTeamPlan") == true;
}

Json run_task_metadata(const TorvaneOrchestrationPlan& plan, const std::string& project_id) {
  return Json{
      {"source", "torvane-orchestrator"},
      {"intent", "torvane_orchestration"},
      {"preferredRole", "ops-coordinator"},
      {"runId", plan.run_id},
      {"graphId", plan.graph.id},
      {"projectId", project_id},
      {"torvaneTaskGraph", to_json_value(plan.graph)},
      {"torvaneAgentSpecs", json_list(plan.agent_specs)},
      {"torvaneSkillProfiles", json_list(plan.skill_profiles)},
      {"subagentRoles", Json(torvane_subagent_roles(plan))},
      {"forceMultiAgent", true},
      {"useRealSubagents", true},
      {"temporaryTeam", true},
      {"releasePolicy", plan.release_policy},
  };
}

// The lengths of the lists a run appends to, so that a failed run can be
// taken back whole.
struct RunListLengths {
  size_t runtime_tasks, traces, sessions, members, tasks;

  explicit RunListLengths(const AppStore& store)
      : runtime_tasks(store_list<RuntimeTask>(store).size()),
        traces(store_list<RuntimeTrace>(store).size()),
        sessions(store_list<CollabSessionRecord>(store).size()),
        members(store_list<CollabMemberRecord>(store).size()),
        tasks(store_list<CollabTaskRecord>(store).size()) {}

  void restore(AppStore& store) const {
    store_list<RuntimeTask>(store).resize(runtime_tasks);
    store_list<RuntimeTrace>(store).resize(traces);
    store_list<CollabSessionRecord>(store).resize(sessions);
    store_list<CollabMemberRecord>(store).resize(members);
    store_list<CollabTaskRecord>(store).resize(tasks);
  }
};

}  // namespace

std::vector<std::string> torvane_subagent_roles(const TorvaneOrchestrationPlan& plan) {
  std::vector<std::string> roles;
  for (const TorvaneTaskNode& node : plan.graph.nodes) {
    std::string role = variant_text(node.agent_id);
    if (std::find(roles.begin(), roles.end(), role) == roles.end()) roles.push_back(std::move(role));
  }
  return roles;
}

Result<TorvaneTeam> create_torvane_orchestration_team(AppStore& store, const TorvaneOrchestrationPlan& plan,
                                                      const std::optional<std::string>& runtime_task_id) {
  const TorvaneTaskGraph& graph = plan.graph;
  const CollabSessionRecord session =
      collab_create_session(store, Json{{"title", "Torvane 临时创作团队"},
                                        {"objective", graph.goal},
                                        {"runtimeMode", "torvane"},
                                        {"source", "torvane-orchestrator"},
                                        {"metadata", Json{{"runId", plan.run_id},
                                                          {"graphId", graph.id},
                                                          {"sourceTaskId", text_or_null(runtime_task_id)},
                                                          {"temporaryTeam", true},
                                                          {"releasePolicy", plan.release_policy}}}});

  const std::vector<std::string> used_roles = torvane_subagent_roles(plan);
  std::map<std::string, std::string> member_of_role;
  for (const TorvaneAgentSpec& spec : plan.agent_specs) {
    const std::string role = variant_text(spec.id);
    if (std::find(used_roles.begin(), used_roles.end(), role) == used_roles.end()) continue;
    if (member_of_role.contains(role)) continue;
    ZARVO_TRY_ASSIGN(CollabMemberRecord member,
                     collab_add_member(store, Json{{"sessionId", session.id},
                                                   {"displayName", agent_display_name(spec.id)},
                                                   {"roleId", role},
                                                   {"sourceKind", "ephemeral_subagent_spec"},
                                                   {"backend", "torvane-orchestrator"},
                                                   {"adapterKind", "internal"},
                                                   {"status", "idle"},
                                                   {"capabilities", Json(spec.allowed_skills)},
                                                   {"allowedTools", Json(spec.allowed_tools)},
                                                   {"metadata", member_metadata(spec)}}));
    member_of_role.emplace(role, member.id);
  }

  std::map<std::string, std::string> task_of_node;
  for (const TorvaneTaskNode& node : graph.nodes) {
    const std::string role = variant_text(node.agent_id);
    auto member = member_of_role.find(role);
    if (member == member_of_role.end()) return Error{"missing member for role " + role};
    // Only prerequisites listed earlier have a task to depend on.
    Json depends_on = Json::array();
    for (const TorvaneTaskEdge& edge : graph.edges) {
      if (edge.to != node.id) continue;
      auto earlier = task_of_node.find(edge.from);
      if (earlier != task_of_node.end()) depends_on.push_back(earlier->second);
    }
    ZARVO_TRY_ASSIGN(CollabTaskRecord task,
                     collab_create_task(store, Json{{"sessionId", session.id},
                                                    {"memberId", member->second},
                                                    {"title", node.title},
                                                    {"objective", node.title + "：" + graph.goal},
                                                    {"description", "使用 " + join_texts(node.skill_ids, ", ") +
                                                                        " 输出 " + node.output_schema},
                                                    {"status", "todo"},
                                                    {"priority", node.agent_id == TorvaneAgentId::Review ? 1 : 0},
                                                    {"taskType", "torvane_orchestration_node"},
                                                    {"dependsOnTaskIds", std::move(depends_on)},
                                                    {"runtimeTaskId", text_or_null(runtime_task_id)},
                                                    {"metadata", node_task_metadata(plan, node)}}));
    task_of_node.emplace(node.id, task.id);
  }

  std::optional<CollabSessionSnapshot> snapshot = collab_session_snapshot(store, session.id, 100, 100);
  if (!snapshot) return Error{"created Torvane team session could not be reloaded"};
  return TorvaneTeam{session.id, collab_session_snapshot_to_value(*snapshot)};
}

Result<Json> start_torvane_orchestration_run(AppState& state, const std::optional<std::string>& owner_session_id,
                                             const TorvaneOrchestrationPlan& plan, const std::string& project_id) {
  Result<Result<Json>> outcome = change_store(state, [&](AppStore& store) -> StoreChange<Result<Json>> {
    const RunListLengths before(store);
    Json metadata = run_task_metadata(plan, project_id);
    const IntentRoute route = infer_intent_route("torvane", plan.graph.goal, &metadata);
    RuntimeTask task = create_runtime_task(store, "torvane_orchestration", "pending", "torvane", owner_session_id,
                                           plan.graph.goal, route, std::move(metadata));
    Result<TorvaneTeam> team = create_torvane_orchestration_team(store, plan, task.id);
    if (!team) {
      // The task without its team would be run alone; nothing of the run
      // stays.
      before.restore(store);
      return {std::move(team).take_error(), false};
    }
    return {Json{{"success", true},
                 {"runId", plan.run_id},
                 {"runtimeTaskId", task.id},
                 {"sessionId", team->session_id},
                 {"graph", to_json_value(plan.graph)},
                 {"snapshot", std::move(team->snapshot)},
                 {"task", record_to_value(task)}},
            true};
  });
  if (!outcome) return std::move(outcome).take_error();
  return std::move(*outcome);
}

Result<Json> torvane_orchestration_create_run(AppState& state, const Json& payload) {
  if (!team_plan_confirmed(payload)) return Error{std::string(kTeamPlanNotConfirmed)};
  ZARVO_TRY_ASSIGN(TorvaneOrchestrationPlan plan, create_torvane_orchestration_run(payload));
  const std::optional<std::string> owner = json_non_empty_string(payload, "sessionId");
  const std::string project_id = json_non_empty_string(payload, "projectId").value_or("torvane-project:" + plan.run_id);
  return start_torvane_orchestration_run(state, owner, plan, project_id);
}

}  // namespace zarvo
