// The CLI runtime's store operations: executions and escalations kept one
// per id in id order, environments read and extended, and the active
// workspace root. Each takes the store lock once ("状态锁已损坏" when broken);
// a change runs the store's after-change steps (prune, save).
#pragma once

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "cli_runtime/cli_records.h"
#include "core/result.h"

namespace zarvo {

struct AppState;
struct AppStore;

// Ids of the runtime's records: "<prefix>-<millis>", the next free number
// when another id took this millisecond.
std::string new_cli_execution_id();
std::string new_cli_escalation_id();

// Replaces the record with the same id or appends it, then sorts the list by
// id byte by byte (stable). Answers the record as stored.
template <class R>
R& put_cli_record_by_id(std::vector<R>& list, R record) {
  const std::string id = record.id;
  auto found = std::find_if(list.begin(), list.end(), [&](const R& r) { return r.id == id; });
  if (found != list.end()) *found = std::move(record);
  else list.push_back(std::move(record));
  std::stable_sort(list.begin(), list.end(), [](const R& a, const R& b) { return a.id < b.id; });
  return *std::find_if(list.begin(), list.end(), [&](const R& r) { return r.id == id; });
}

CliExecutionRecord& put_cli_execution(AppStore& store, CliExecutionRecord record);
CliEscalationRequestRecord& put_cli_escalation(AppStore& store, CliEscalationRequestRecord record);

Result<CliExecutionRecord> store_cli_execution(AppState& state, CliExecutionRecord record);
Result<CliEscalationRequestRecord> store_cli_escalation(AppState& state, CliEscalationRequestRecord record);

Result<std::optional<CliExecutionRecord>> find_cli_execution(const AppState& state, const std::string& id);
Result<std::optional<CliEscalationRequestRecord>> find_cli_escalation(const AppState& state, const std::string& id);
Result<std::optional<CliEnvironmentRecord>> find_cli_environment(const AppState& state, const std::string& id);
Result<std::vector<CliEnvironmentRecord>> list_cli_environments(const AppState& state);

// Adds the tool id to the environment's `installedToolIds` (once, the list
// kept sorted) and stamps `updatedAt`; none when no environment has the id.
Result<std::optional<CliEnvironmentRecord>> append_environment_tool(AppState& state, const std::string& environment_id,
                                                                    const std::string& tool_id);

// The active space's root folder.
Result<std::string> current_workspace_root(AppState& state);

}  // namespace zarvo
