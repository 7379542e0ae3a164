// The spawn's store steps.
#include "subagents/spawn_state.h"

#include <utility>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "collab/collab_reports.h"
#include "collab/collab_sessions.h"
#include "collab/collab_tasks.h"
#include "agent_runs/task_runtime.h"

namespace zarvo {

std::optional<std::string> ensure_task_runtime_id_in(AppStore& store, const std::string& parent_task_id,
                                                     const std::optional<std::string>& parent_session_id) {
  for (RuntimeTask& task : store.runtime_tasks) {
    if (task.id != parent_task_id) continue;
    if (!task.runtime_id) task.runtime_id = timestamped_id("runtime");
    return task.runtime_id;
  }
  if (!parent_session_id) return std::nullopt;
  for (ChatSessionRecord& session : store.chat_sessions) {
    if (session.id != *parent_session_id) continue;
    const bool is_object = session.metadata && session.metadata->is_object();
    std::string runtime_id;
    if (const Json* given = is_object ? find_member(*session.metadata, "runtimeId") : nullptr;
        given && given->is_string())
      runtime_id = given->get<std::string>();
    else runtime_id = timestamped_id("runtime");
    Json metadata = is_object ? *session.metadata : Json::object();
    metadata["runtimeId"] = runtime_id;
    session.metadata = std::move(metadata);
    return runtime_id;
  }
  return std::nullopt;
}

Result<std::optional<std::string>> ensure_task_runtime_id(AppState& state, const std::string& parent_task_id,
                                                          const std::optional<std::string>& parent_session_id) {
  return change_store(state, [&](AppStore& store) {
    return ensure_task_runtime_id_in(store, parent_task_id, parent_session_id);
  });
}

Result<std::string> ensure_subagent_collab_session(AppStore& store, const std::string& parent_task_id,
                                                   const std::optional<std::string>& parent_session_id,
                                                   const std::string& runtime_mode, const IntentRoute& route) {
  for (const CollabSessionRecord& session : store.collab_sessions) {
    auto source = json_non_empty_string(session.metadata, "sourceTaskId");
    if (source && *source == parent_task_id) return session.id;
  }
  Json request = {{"ownerSessionId", parent_session_id ? Json(*parent_session_id) : Json(nullptr)},
                  {"title", std::string(text_char_prefix(route.goal, 48))},
                  {"objective", route.goal},
                  {"runtimeMode", runtime_mode},
                  {"source", kSubagentCollabSource},
                  {"metadata", Json{{"sourceTaskId", parent_task_id},
                                    {"intent", route.intent},
                                    {"recommendedRole", route.recommended_role}}}};
  CollabSessionRecord session = collab_create_session(store, request);
  ZARVO_TRY_ASSIGN(CollabCoordinator coordinator, collab_ensure_coordinator(store, session.id));
  return coordinator.session.id;
}

Result<SubagentCollabSetup> setup_subagent_collab_session(AppState& state, const std::string& parent_task_id,
                                                          const std::optional<std::string>& parent_session_id,
                                                          const std::string& runtime_mode, const IntentRoute& route) {
  auto step = change_store(state, [&](AppStore& store) -> StoreChange<Result<SubagentCollabSetup>> {
    auto id = ensure_subagent_collab_session(store, parent_task_id, parent_session_id, runtime_mode, route);
    if (!id) return {std::move(id).take_error(), false};
    SubagentCollabSetup setup{*id, std::nullopt};
    if (const CollabSessionRecord* session = find_collab_session(store, *id)) setup.session = *session;
    return {std::move(setup), true};
  });
  if (!step) return std::move(step).take_error();
  return std::move(*step);
}

void record_subagent_failure_in(AppStore& store, const SubagentChildIdentity& identity, const std::string& error,
                                const SubagentSpawnSpec& spec) {
  for (RuntimeTask& task : store.runtime_tasks) {
    if (task.id != identity.child_task_id) continue;
    const int64_t now = now_millis();
    task.status = "failed";
    task.last_error = error;
    task.updated_at = now;
    task.completed_at = now;
    task.aggregation_status = "failed";
    break;
  }
  store.runtime_task_traces.push_back(new_task_event(identity.child_task_id, "failed", identity.child_runtime_id,
                                                     std::nullopt, spec.parent_task_id, std::string("review"),
                                                     Json{{"roleId", spec.role_id}, {"error", error}}));
  if (!spec.collab_session_id || !identity.member_id || !identity.collab_task_id) return;
  (void)collab_submit_report(store, Json{{"sessionId", *spec.collab_session_id},
                                         {"memberId", *identity.member_id},
                                         {"taskId", *identity.collab_task_id},
                                         {"status", "failed"},
                                         {"reportType", "failure"},
                                         {"summary", error},
                                         {"blockers", Json::array({kSubagentFailureBlocker})},
                                         {"payload", Json{{"roleId", spec.role_id},
                                                          {"childTaskId", identity.child_task_id},
                                                          {"childSessionId", identity.child_session_id}}}});
  (void)collab_update_task(store,
                           Json{{"taskId", *identity.collab_task_id}, {"status", "failed"}, {"resultSummary", error}});
}

Result<bool> record_subagent_failure(AppState& state, const SubagentChildIdentity& identity, const std::string& error,
                                     const SubagentSpawnSpec& spec) {
  return change_store(state, [&](AppStore& store) {
    record_subagent_failure_in(store, identity, error, spec);
    return true;
  });
}

}  // namespace zarvo
