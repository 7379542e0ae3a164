// The CLI runtime's store operations: executions and escalations kept one
// per id in id order, environments read and extended, and the active
// workspace root. Each takes the store lock once ("状态锁已损坏" when broken);
// a change runs the store's after-change steps (prune, save).
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "records/cli_records.h"

namespace zarvo {

struct AppState;
struct AppStore;

// Ids of the runtime's records: "<prefix>-<millis>", the next free number
// when another id took this millisecond.
std::string new_cli_execution_id();
std::string new_cli_escalation_id();

// Replaces the record with the same id or puts it in its place, the list
// kept sorted by id byte by byte: found by a binary search, without moving
// the others when it goes last (a new id usually does). A list that is not
// in id order (a file from elsewhere) is sorted once first (stable).
// Answers the record as stored.
template <class R>
R& put_cli_record_by_id(std::vector<R>& list, R record) {
  auto by_id = [](const R& a, const R& b) { return a.id < b.id; };
  if (!std::is_sorted(list.begin(), list.end(), by_id)) std::stable_sort(list.begin(), list.end(), by_id);
  auto at = std::lower_bound(list.begin(), list.end(), record, by_id);
  // Equal ids stay together in id order; the first of them is replaced.
  if (at != list.end() && at->id == record.id) {
    *at = std::move(record);
    return *at;
  }
  return *list.insert(at, std::move(record));
}

CliExecutionRecord& put_cli_execution(AppStore& store, CliExecutionRecord record);
// The same for an environment: the store writer is told which one a run put.
CliEnvironmentRecord& put_cli_environment(AppStore& store, CliEnvironmentRecord record);
// The first environment with this id, looked up by a binary search while the
// list is in id order (a walk otherwise); none when no environment has it.
// Whether the list is in id order is looked over again only when it changed
// since it was last found so, by any change but a put (which keeps it).
const CliEnvironmentRecord* find_cli_environment(const AppStore& store, const std::string& id);
// The same for an execution.
const CliExecutionRecord* find_cli_execution(const AppStore& store, const std::string& id);
CliEscalationRequestRecord& put_cli_escalation(AppStore& store, CliEscalationRequestRecord record);

Result<CliExecutionRecord> store_cli_execution(AppState& state, CliExecutionRecord record);
Result<CliEscalationRequestRecord> store_cli_escalation(AppState& state, CliEscalationRequestRecord record);

Result<std::optional<CliExecutionRecord>> find_cli_execution(const AppState& state, const std::string& id);
Result<std::optional<CliEscalationRequestRecord>> find_cli_escalation(const AppState& state, const std::string& id);
Result<std::optional<CliEnvironmentRecord>> find_cli_environment(const AppState& state, const std::string& id);
Result<std::vector<CliEnvironmentRecord>> list_cli_environments(const AppState& state);
// The first environment with that tool among its `installedToolIds`, copied.
Result<std::optional<CliEnvironmentRecord>> find_tool_environment(const AppState& state, const std::string& tool_id);

// Adds the tool id to the environment's `installedToolIds` (once, the list
// kept sorted) and stamps `updatedAt`; none when no environment has the id.
Result<std::optional<CliEnvironmentRecord>> append_environment_tool(AppState& state, const std::string& environment_id,
                                                                    const std::string& tool_id);

// The active space's root folder.
Result<std::string> current_workspace_root(AppState& state);

}  // namespace zarvo
