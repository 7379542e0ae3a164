// Recording a runtime task's orchestration run in one step under the store
// lock: node statuses, artifacts, checkpoints, the final status, the user's
// work items and the trace entries. The caller sends the node changes and
// checkpoints it answers once the lock is released.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "json/json_write.h"
#include "records/runtime_records.h"

namespace zarvo {

struct AppStore;

inline constexpr std::string_view kReviewerRejected = "reviewer rejected execution";

struct OrchestrationOutcome {
  IntentRoute route;
  Json route_value;
  std::optional<Json> orchestration_output;
  std::optional<Json> repair_plan;
  std::optional<Json> repair_pass_output;
  bool repair_requested = false;
  bool repair_still_requested = false;
};

struct NodeChange {
  std::string node_id;
  std::string status;
  std::optional<std::string> summary;
  std::optional<std::string> error;
  bool operator==(const NodeChange&) const = default;
};

struct CheckpointEvent {
  std::string type;
  std::string summary;
  Json payload;
};

struct RecordedOutcome {
  std::vector<NodeChange> node_changes;
  std::vector<CheckpointEvent> checkpoints;
  Json reply;
};

void record_task_node_status(RuntimeTask& task, std::vector<NodeChange>& changes, const std::string& node_id,
                             const std::string& status, std::optional<std::string> summary,
                             std::optional<std::string> error = std::nullopt);
void add_task_checkpoint(RuntimeTask& task, std::vector<CheckpointEvent>& events, RuntimeCheckpoint checkpoint);

// The whole run written into the task; {"success": false, "error": "任务不存在"}
// and nothing written for an unknown id.
RecordedOutcome record_orchestration_outcome(AppStore& store, const std::string& task_id,
                                             const OrchestrationOutcome& outcome,
                                             const std::optional<RuntimeArtifact>& artifact);

}  // namespace zarvo
