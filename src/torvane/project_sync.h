// A finished torvane orchestration run turned into its content project: the
// run's runtime task gives the project's fields, the subagents' outputs, one
// skill run per planned skill and the learning candidates reviewers proposed;
// the project replaces its earlier record (keeping its creation time and the
// user's section drafts and exports) and becomes the current project, and the
// run's collaboration session closes with its temporary members.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "json/json_write.h"
#include "records/runtime_records.h"
#include "records/torvane_records.h"

namespace zarvo {

struct AppStore;

// The outputs of every "subagent-orchestration" artifact, in order.
std::vector<Json> collect_orchestration_outputs(const std::vector<RuntimeArtifact>& artifacts);
// One "pending" entry per proposal of a reviewer, then one per reviewer that
// reported issues; each with an id of its own.
std::vector<Json> extract_torvane_learning_candidates(const std::vector<Json>& outputs, const std::string& task_id);
std::vector<Json> collect_torvane_skill_runs(const Json& task_graph, const std::string& task_id,
                                             const std::string& task_status);

// Runs inside the caller's change of the store. None when the task is no
// torvane orchestration with a project or run id.
std::optional<TorvaneProjectRecord> sync_torvane_project_from_task(AppStore& store, const std::string& task_id);

}  // namespace zarvo
