// The background workers view: which long-lived workers run and how much work
// lies in the stores they serve. Reads only and never fails; a part that
// cannot be read is reported inside the view.
#pragma once

#include <string>
#include <unordered_map>
#include <vector>

#include "core/boxed_list.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct AppState;
struct TorvaneJobExecutionRecord;
struct TorvaneJobDefinitionRecord;
struct CliExecutionRecord;

using LabelCounts = std::unordered_map<std::string, int64_t>;

LabelCounts count_torvane_executions_by_status(const std::vector<TorvaneJobExecutionRecord>& executions);
LabelCounts count_torvane_definitions_by_enabled(const BoxedList<TorvaneJobDefinitionRecord>& definitions);
LabelCounts count_cli_executions_by_status(const std::vector<CliExecutionRecord>& executions);

// The "domains" object, under the store lock ("状态锁已损坏" when broken).
Result<Json> background_domain_counts(const AppState& state, bool torvane_running, size_t active_cli_processes);
// The whole view ("background-workers:get-pool-state" answers it unchanged).
Json background_workers_snapshot(const AppState& state);

}  // namespace zarvo
