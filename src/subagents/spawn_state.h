// The store steps of a spawn: the parent's runtime id, the spawn's
// collaboration session with its coordinator, and the record of a child that
// ended with an error. Each holds the store lock for its whole body.
#pragma once

#include <optional>
#include <string>

#include "app_state/app_state.h"
#include "core/result.h"
#include "records/collab_records.h"
#include "records/runtime_records.h"
#include "subagents/policy.h"
#include "subagents/subagent_children.h"

namespace zarvo {

struct AppStore;

inline constexpr const char* kSubagentCollabSource = "real-subagent-orchestration";
inline constexpr const char* kSubagentFailureBlocker = "subagent_execution_failed";

// The parent task's runtime id (made when it has none); without the task,
// the parent session's metadata "runtimeId" (made and stored when absent);
// none without either.
std::optional<std::string> ensure_task_runtime_id_in(AppStore& store, const std::string& parent_task_id,
                                                     const std::optional<std::string>& parent_session_id);
Result<std::optional<std::string>> ensure_task_runtime_id(AppState& state, const std::string& parent_task_id,
                                                          const std::optional<std::string>& parent_session_id);

// The collaboration session whose metadata "sourceTaskId" is the parent
// task, else a new one with its coordinator.
Result<std::string> ensure_subagent_collab_session(AppStore& store, const std::string& parent_task_id,
                                                   const std::optional<std::string>& parent_session_id,
                                                   const std::string& runtime_mode, const IntentRoute& route);

struct SubagentCollabSetup {
  std::string collab_session_id;
  std::optional<CollabSessionRecord> session;
};

// `ensure_subagent_collab_session` as one store change; an error saves
// nothing.
Result<SubagentCollabSetup> setup_subagent_collab_session(AppState& state, const std::string& parent_task_id,
                                                          const std::optional<std::string>& parent_session_id,
                                                          const std::string& runtime_mode, const IntentRoute& route);

// Marks the child's task failed with a "failed" trace and, for a member, a
// failure report and its collaboration task failed; writes what it can.
void record_subagent_failure_in(AppStore& store, const SubagentChildIdentity& identity, const std::string& error,
                                const SubagentSpawnSpec& spec);
Result<bool> record_subagent_failure(AppState& state, const SubagentChildIdentity& identity, const std::string& error,
                                     const SubagentSpawnSpec& spec);

}  // namespace zarvo
