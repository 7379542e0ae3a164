// Creating a subagent child's session, runtime task, trace, member and
// collaboration task.
#include "subagents/subagent_children.h"

#include <array>
#include <string_view>
#include <utility>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "json/json_optional.h"
#include "collab/collab_members.h"
#include "collab/collab_tasks.h"
#include "agent_runs/task_runtime.h"

namespace zarvo {

namespace {

constexpr std::array<std::string_view, 5> kOwnContextTypes = {"wander", "knowledge", "torvane", "advisor-discussion",
                                                              "background-maintenance"};

std::string child_context_type(const std::string& runtime_mode) {
  for (std::string_view type : kOwnContextTypes)
    if (type == runtime_mode) return runtime_mode;
  return "chat";
}

const Json* optional_json(const std::optional<Json>& value) { return value ? &*value : nullptr; }

Json child_session_metadata(const AppStore& store, const std::string& parent_task_id,
                            const std::optional<std::string>& parent_runtime_id, const SubagentSpawnSpec& spec,
                            const SubagentChildIdentity& identity, const RuntimeSubagentRoleSpec& role) {
  const ChatSessionRecord* parent = nullptr;
  if (spec.parent_session_id) {
    for (const ChatSessionRecord& session : store.chat_sessions) {
      if (session.id == *spec.parent_session_id) {
        parent = &session;
        break;
      }
    }
  }
  Json root = nullptr;
  if (spec.parent_session_id) {
    std::optional<std::string> inherited;
    if (parent && parent->metadata) inherited = json_non_empty_string(*parent->metadata, "rootSessionId");
    root = inherited.value_or(*spec.parent_session_id);
  }
  const Json* base = parent ? optional_json(parent->metadata) : nullptr;
  Json metadata =
      merge_optional_json_objects(base, optional_json(spec.spawn_options.subagent_metadata)).value_or(Json::object());
  metadata["contextType"] = child_context_type(spec.runtime_mode);
  metadata["runtimeId"] = identity.child_runtime_id;
  metadata["parentRuntimeId"] = text_or_null(parent_runtime_id);
  metadata["parentSessionId"] = text_or_null(spec.parent_session_id);
  metadata["rootSessionId"] = std::move(root);
  metadata["sourceTaskId"] = parent_task_id;
  metadata["isSubagentSession"] = true;
  metadata["roleId"] = spec.role_id;
  metadata["subagentRolePurpose"] = role.purpose;
  metadata["subagentRoleHandoffContract"] = role.handoff_contract;
  metadata["subagentRoleOutputSchema"] = role.output_schema;
  metadata["subagentRoleDirective"] = role.system_prompt;
  if (spec.spawn_options.system_prompt_patch) {
    std::string patch = trim_text(*spec.spawn_options.system_prompt_patch);
    if (!patch.empty()) metadata["subagentSystemPromptPatch"] = std::move(patch);
  }
  if (spec.task_context) metadata["subagentTaskContext"] = *spec.task_context;
  metadata["allowedTools"] = Json(spec.spawn_options.allowed_tools);
  return metadata;
}

Json child_task_metadata(const SubagentSpawnSpec& spec, const RuntimeSubagentRoleSpec& role) {
  return Json{{"roleId", spec.role_id},
              {"useRealSubagents", true},
              {"allowedTools", Json(spec.spawn_options.allowed_tools)},
              {"modelConfig", storable_model_config(spec.model_config)},
              {"subagentRoleSpec", runtime_subagent_role_spec_to_value(role)},
              {"systemPromptPatch", text_or_null(spec.spawn_options.system_prompt_patch)},
              {"taskContext", spec.task_context ? *spec.task_context : Json(nullptr)}};
}

}  // namespace

std::optional<Json> merge_optional_json_objects(const Json* base, const Json* overlay) {
  Json merged = base && base->is_object() ? *base : Json::object();
  if (overlay && overlay->is_object())
    for (auto it = overlay->begin(); it != overlay->end(); ++it) merged[it.key()] = it.value();
  if (merged.empty()) return std::nullopt;
  return merged;
}

Json runtime_subagent_role_spec_to_value(const RuntimeSubagentRoleSpec& role) { return record_to_value(role); }

Json storable_model_config(const Json& model_config) {
  if (model_config.is_object()) {
    Json stored = model_config;
    stored.erase("apiKey");
    return stored;
  }
  return model_config;
}

SubagentChildIdentity build_subagent_child(AppStore& store, const std::string& parent_task_id,
                                           const std::optional<std::string>& parent_runtime_id,
                                           const SubagentSpawnSpec& spec, const IntentRoute& child_route) {
  SubagentChildIdentity identity;
  identity.child_runtime_id = timestamped_id("runtime");
  identity.child_session_id = timestamped_id("session");
  identity.child_task_id = timestamped_id("task");
  identity.role_id = spec.role_id;
  const RuntimeSubagentRoleSpec role = builtin_role_definition(spec.role_id);

  ChatSessionRecord session;
  session.id = identity.child_session_id;
  session.title = spec.role_id + " · " + parent_task_id;
  session.created_at = now_millis_text();
  session.updated_at = session.created_at;
  session.metadata = child_session_metadata(store, parent_task_id, parent_runtime_id, spec, identity, role);
  store.chat_sessions.push_back(std::move(session));

  RuntimeTask task = build_task_graph("subagent", "pending", spec.runtime_mode, identity.child_session_id,
                                      child_route.goal, child_route, child_task_metadata(spec, role));
  task.id = identity.child_task_id;
  task.runtime_id = identity.child_runtime_id;
  task.parent_runtime_id = parent_runtime_id;
  task.parent_task_id = parent_task_id;
  task.root_task_id = parent_task_id;
  task.aggregation_status = "spawned";
  task.current_node = "spawn_agents";
  store.runtime_tasks.push_back(std::move(task));

  store.runtime_task_traces.push_back(
      new_task_event(identity.child_task_id, "created", identity.child_runtime_id, parent_runtime_id, parent_task_id,
                     std::string("spawn_agents"), Json{{"roleId", spec.role_id}, {"runtimeMode", spec.runtime_mode}}));

  for (RuntimeTask& parent : store.runtime_tasks) {
    if (parent.id != parent_task_id) continue;
    parent.child_task_ids.push_back(identity.child_task_id);
    parent.aggregation_status = "running";
    break;
  }

  // A child without a member still runs; its review steps are skipped.
  (void)register_subagent_member(store, spec, identity, child_route);
  return identity;
}

std::optional<std::string> register_subagent_member(AppStore& store, const SubagentSpawnSpec& spec,
                                                    SubagentChildIdentity& identity, const IntentRoute& child_route) {
  if (!spec.collab_session_id) return std::nullopt;
  const Json links = {{"parentTaskId", spec.parent_task_id},
                      {"childTaskId", identity.child_task_id},
                      {"childSessionId", identity.child_session_id},
                      {"childRuntimeId", identity.child_runtime_id}};
  Json member_metadata =
      merge_optional_json_objects(optional_json(spec.spawn_options.subagent_metadata), &links).value_or(links);
  const Json model_config = storable_model_config(spec.model_config);
  const Json tools = Json(spec.spawn_options.allowed_tools);
  auto member = collab_add_member(store, Json{{"sessionId", *spec.collab_session_id},
                                              {"displayName", spec.role_id},
                                              {"roleId", spec.role_id},
                                              {"sourceKind", "internal_runtime"},
                                              {"adapterKind", "internal"},
                                              {"backend", kRealSubagentBackend},
                                              {"status", "working"},
                                              {"conversationId", identity.child_session_id},
                                              {"runtimeId", identity.child_runtime_id},
                                              {"capabilities", tools},
                                              {"allowedTools", tools},
                                              {"desiredModelConfig", model_config},
                                              {"currentModelConfig", model_config},
                                              {"metadata", std::move(member_metadata)}});
  if (!member) return member.error();
  Json task_metadata = links;
  task_metadata["roleId"] = spec.role_id;
  auto task = collab_create_task(store, Json{{"sessionId", *spec.collab_session_id},
                                             {"memberId", member->id},
                                             {"title", spec.role_id + ": " + child_route.goal},
                                             {"objective", child_route.goal},
                                             {"description", child_route.reasoning},
                                             {"status", "running"},
                                             {"taskType", "subagent"},
                                             {"runtimeTaskId", identity.child_task_id},
                                             {"priority", spec.role_id == "reviewer" ? 1 : 0},
                                             {"metadata", std::move(task_metadata)}});
  if (!task) return task.error();

  const int64_t now = now_millis();
  for (CollabMemberRecord& record : store.collab_members) {
    if (record.id != member->id) continue;
    record.current_task_id = task->id;
    record.last_seen_at = now;
    record.last_activity_at = now;
    break;
  }
  for (ChatSessionRecord& session : store.chat_sessions) {
    if (session.id != identity.child_session_id) continue;
    Json metadata = session.metadata && session.metadata->is_object() ? *session.metadata : Json::object();
    metadata["collabMemberId"] = member->id;
    metadata["memberId"] = member->id;
    session.metadata = std::move(metadata);
    break;
  }
  identity.member_id = member->id;
  identity.collab_task_id = task->id;
  return std::nullopt;
}

Result<SubagentChildIdentity> create_subagent_child(AppState& state, const std::string& parent_task_id,
                                                    const std::optional<std::string>& parent_runtime_id,
                                                    const SubagentSpawnSpec& spec, const IntentRoute& child_route) {
  return change_store(state, [&](AppStore& store) {
    return build_subagent_child(store, parent_task_id, parent_runtime_id, spec, child_route);
  });
}

}  // namespace zarvo
