// The diagnostics snapshot: one JSON document describing how the agent
// runtime has been behaving (warm prompts, approvals, background workers,
// metric aggregates, tool calls, scheduled jobs). Built fresh on each request.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/boxed_list.h"
#include "core/result.h"
#include "diagnostics/metric_rows.h"
#include "json/json_write.h"
#include "records/session_runtime_records.h"

namespace zarvo {

struct AppState;
struct TorvaneJobDefinitionRecord;
struct TorvaneJobExecutionRecord;

// What the snapshot needs of the store, gathered in one pass under its lock.
struct DiagnosticsStoreView {
  std::vector<SessionToolResultRecord> tool_results;  // newest createdAt first, at most 100
  AdvisorNames advisor_names;
  std::unordered_map<std::string, std::string> session_advisors;
  Json torvane_tasks;
};

Result<DiagnosticsStoreView> diagnostics_store_view(const AppState& state);
Json summarize_torvane_tasks(const BoxedList<TorvaneJobDefinitionRecord>& definitions,
                             const std::vector<TorvaneJobExecutionRecord>& executions);
Json torvane_execution_row(const TorvaneJobExecutionRecord& execution);
Json tool_call_row(const SessionToolResultRecord& result,
                   const std::unordered_map<std::string, std::string>& session_advisors,
                   const AdvisorNames& advisor_names);
// The advisor of a chat session from its metadata: "advisorId", or the
// "contextId" of an "advisor-discussion" (both trimmed, non-empty).
std::optional<std::string> session_advisor_id(const std::optional<Json>& metadata);

Result<Json> build_diagnostics_snapshot(AppState& state);

}  // namespace zarvo
