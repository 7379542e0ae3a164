// The records a subagent child works in, made in one store step before it
// starts: its chat session (carrying the role overlay its prompt is built
// from), its runtime task linked under the parent task with a "created"
// trace, and, inside a collaboration session, its member with the
// collaboration task assigned to it.
#pragma once

#include <optional>
#include <string>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"
#include "records/runtime_records.h"
#include "agent_runs/team_roles.h"
#include "subagents/policy.h"

namespace zarvo {

struct AppStore;

inline constexpr const char* kRealSubagentBackend = "zarvo-real-subagent";

struct SubagentChildIdentity {
  std::string child_task_id;
  std::string child_session_id;
  std::string child_runtime_id;
  std::string role_id;
  // Absent when no member was registered.
  std::optional<std::string> member_id;
  std::optional<std::string> collab_task_id;
};

// The shallow merge of two optional objects (the overlay's members replace
// the base's; anything but an object counts as empty); none when empty.
std::optional<Json> merge_optional_json_objects(const Json* base, const Json* overlay);

// The role's five texts as a JSON object.
Json runtime_subagent_role_spec_to_value(const RuntimeSubagentRoleSpec& role);

// A model configuration as it may be stored: an object without its
// "apiKey"; null when there is none.
Json storable_model_config(const Json& model_config);

// Makes every record of one child on the locked store. Never fails: a
// member that cannot be registered leaves the child without one.
SubagentChildIdentity build_subagent_child(AppStore& store, const std::string& parent_task_id,
                                           const std::optional<std::string>& parent_runtime_id,
                                           const SubagentSpawnSpec& spec, const IntentRoute& child_route);

// Registers the child as a member of the spawn's collaboration session with
// its collaboration task and completes the identity; nothing without a
// collaboration session. The operation's error text when one fails.
std::optional<std::string> register_subagent_member(AppStore& store, const SubagentSpawnSpec& spec,
                                                    SubagentChildIdentity& identity, const IntentRoute& child_route);

// `build_subagent_child` as one store change (pruned sessions removed and
// one save scheduled); "状态锁已损坏" when the lock is broken.
Result<SubagentChildIdentity> create_subagent_child(AppState& state, const std::string& parent_task_id,
                                                    const std::optional<std::string>& parent_runtime_id,
                                                    const SubagentSpawnSpec& spec, const IntentRoute& child_route);

}  // namespace zarvo
