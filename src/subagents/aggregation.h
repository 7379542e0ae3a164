// The aggregate a spawn answers with once every stage has ended: one entry
// per child output, each summary taken from what the child's task recorded
// last, and the parent task's aggregation status.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app_state/app_state.h"
#include "core/result.h"
#include "json/json_write.h"
#include "records/runtime_records.h"
#include "subagents/output_contract.h"

namespace zarvo {

struct AppStore;

inline constexpr const char* kSubagentPromptSection = "subagent orchestration completed";
inline constexpr const char* kSubagentRuntimeMode = "real-child-runtime";

// The summary of the child task's newest "subagent.output" checkpoint, else
// of its newest "subagent-output" artifact; none without either.
std::optional<std::string> latest_subagent_output_summary(const AppStore& store, const std::string& child_task_id);

std::vector<Json> subagent_output_entries(const AppStore& store, const std::vector<SubagentOutput>& outputs);

// {"outputs", "promptSection", "runtimeMode"}.
Json build_subagent_aggregate(const AppStore& store, const std::vector<SubagentOutput>& outputs);
Result<Json> aggregate_subagent_outputs(const AppState& state, const std::vector<SubagentOutput>& outputs);

// "failed" when an output of the aggregate failed, else "completed".
std::string aggregation_status_of(const Json& aggregate);

// Sets the parent task's aggregation status and answers a copy of the task
// (none without it).
Result<std::optional<RuntimeTask>> set_parent_aggregation_status(AppState& state, const std::string& parent_task_id,
                                                                 const Json& aggregate);

}  // namespace zarvo
