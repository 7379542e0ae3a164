// Runtime tasks and agent runs as the store holds them: tasks with their
// route, plan graph, artifacts and checkpoints; task traces; agent runs with
// their progress, events and log lines.
//
// Every kind here is all-defaulted: an absent key (or a short array) takes the
// member's default, null is accepted only by optional members and free JSON,
// and every key is always written, unset optionals as null. Times, and the ids
// of traces, events and log lines, are integers of milliseconds.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "records/record.h"

namespace zarvo {

// The routing decision for a request. It has no optional members: null is
// refused everywhere but in `confidence`, which takes any JSON number and
// reads null as NaN, since that is how a non-finite confidence is written (a
// store holding one must still load).
struct IntentRoute {
  std::string intent;
  std::vector<std::string> secondary_intents;
  std::string goal;
  std::vector<std::string> deliverables;
  std::vector<std::string> required_capabilities;
  std::string recommended_role;
  bool requires_long_running_task = false;
  bool requires_multi_agent = false;
  bool requires_human_approval = false;
  double confidence = 0.0;
  std::string reasoning;
  std::string source;

  bool operator==(const IntentRoute&) const = default;

  static constexpr std::string_view record_name = "IntentRoute";
  static constexpr bool record_defaults = true;
  template <class Self = IntentRoute>
  static constexpr auto record_fields() {
    using R = Self;
    return std::tuple{
        field("intent", &R::intent),
        field("secondaryIntents", &R::secondary_intents),
        field("goal", &R::goal),
        field("deliverables", &R::deliverables),
        field("requiredCapabilities", &R::required_capabilities),
        field("recommendedRole", &R::recommended_role),
        field("requiresLongRunningTask", &R::requires_long_running_task),
        field("requiresMultiAgent", &R::requires_multi_agent),
        field("requiresHumanApproval", &R::requires_human_approval),
        field("confidence", &R::confidence, kNullAsNan),
        field("reasoning", &R::reasoning),
        field("source", &R::source),
    };
  }
};

// One node of a task's plan graph.
struct RuntimeNode {
  std::string id;
  std::string type;
  std::string status;
  std::string title;
  std::optional<int64_t> started_at;
  std::optional<int64_t> completed_at;
  std::optional<std::string> summary;
  std::optional<std::string> error;

  bool operator==(const RuntimeNode&) const = default;

  static constexpr std::string_view record_name = "RuntimeNode";
  static constexpr bool record_defaults = true;
  template <class Self = RuntimeNode>
  static constexpr auto record_fields() {
    using R = Self;
    return std::tuple{
        field("id", &R::id),
        field("type", &R::type),
        field("status", &R::status),
        field("title", &R::title),
        field("startedAt", &R::started_at),
        field("completedAt", &R::completed_at),
        field("summary", &R::summary),
        field("error", &R::error),
    };
  }
};

// One result a task produced. `label` is plain text: null is refused.
struct RuntimeArtifact {
  std::string id;
  std::string type;
  std::string label;
  std::optional<std::string> path;
  Json metadata;
  Json payload;
  int64_t created_at = 0;

  bool operator==(const RuntimeArtifact&) const = default;

  static constexpr std::string_view record_name = "RuntimeArtifact";
  static constexpr bool record_defaults = true;
  template <class Self = RuntimeArtifact>
  static constexpr auto record_fields() {
    using R = Self;
    return std::tuple{
        field("id", &R::id),
        field("type", &R::type),
        field("label", &R::label),
        field("path", &R::path),
        field("metadata", &R::metadata),
        field("payload", &R::payload),
        field("createdAt", &R::created_at),
    };
  }
};

// One milestone of a task at one plan node. Older files name the kind
// `checkpointType`; it is read as `type` (both at once is a duplicate) and
// always written as `type`.
struct RuntimeCheckpoint {
  std::string id;
  std::string type;
  std::string node_id;
  std::string summary;
  Json payload;
  int64_t created_at = 0;

  bool operator==(const RuntimeCheckpoint&) const = default;

  static constexpr std::string_view record_name = "RuntimeCheckpoint";
  static constexpr bool record_defaults = true;
  template <class Self = RuntimeCheckpoint>
  static constexpr auto record_fields() {
    using R = Self;
    return std::tuple{
        field("id", &R::id),           field("type", &R::type, kDefault, "checkpointType"),
        field("nodeId", &R::node_id),  field("summary", &R::summary),
        field("payload", &R::payload), field("createdAt", &R::created_at),
    };
  }
};

// One orchestrated unit of agent work.
struct RuntimeTask {
  std::string id;
  std::optional<std::string> runtime_id;
  std::optional<std::string> parent_runtime_id;
  std::optional<std::string> parent_task_id;
  std::optional<std::string> root_task_id;
  std::vector<std::string> child_task_ids;
  std::optional<std::string> aggregation_status;
  std::string task_type;
  std::string status;
  std::string runtime_mode;
  std::optional<std::string> owner_session_id;
  std::optional<std::string> intent;
  std::optional<std::string> role_id;
  std::optional<std::string> goal;
  std::optional<std::string> current_node;
  std::optional<IntentRoute> route;
  std::vector<RuntimeNode> graph;
  std::vector<RuntimeArtifact> artifacts;
  std::vector<RuntimeCheckpoint> checkpoints;
  Json metadata;
  std::optional<std::string> last_error;
  int64_t created_at = 0;
  int64_t updated_at = 0;
  std::optional<int64_t> started_at;
  std::optional<int64_t> completed_at;

  bool operator==(const RuntimeTask&) const = default;

  static constexpr std::string_view record_name = "RuntimeTask";
  static constexpr bool record_defaults = true;
  template <class Self = RuntimeTask>
  static constexpr auto record_fields() {
    using R = Self;
    return std::tuple{
        field("id", &R::id),
        field("runtimeId", &R::runtime_id),
        field("parentRuntimeId", &R::parent_runtime_id),
        field("parentTaskId", &R::parent_task_id),
        field("rootTaskId", &R::root_task_id),
        field("childTaskIds", &R::child_task_ids),
        field("aggregationStatus", &R::aggregation_status),
        field("taskType", &R::task_type),
        field("status", &R::status),
        field("runtimeMode", &R::runtime_mode),
        field("ownerSessionId", &R::owner_session_id),
        field("intent", &R::intent),
        field("roleId", &R::role_id),
        field("goal", &R::goal),
        field("currentNode", &R::current_node),
        field("route", &R::route),
        field("graph", &R::graph),
        field("artifacts", &R::artifacts),
        field("checkpoints", &R::checkpoints),
        field("metadata", &R::metadata),
        field("lastError", &R::last_error),
        field("createdAt", &R::created_at),
        field("updatedAt", &R::updated_at),
        field("startedAt", &R::started_at),
        field("completedAt", &R::completed_at),
    };
  }
};

// One event in the life of a runtime task; `id` is its creation time.
struct RuntimeTrace {
  int64_t id = 0;
  std::string task_id;
  std::optional<std::string> runtime_id;
  std::optional<std::string> parent_runtime_id;
  std::optional<std::string> source_task_id;
  std::optional<std::string> node_id;
  std::string event_type;
  Json payload;
  int64_t created_at = 0;

  bool operator==(const RuntimeTrace&) const = default;

  static constexpr std::string_view record_name = "RuntimeTrace";
  static constexpr bool record_defaults = true;
  template <class Self = RuntimeTrace>
  static constexpr auto record_fields() {
    using R = Self;
    return std::tuple{
        field("id", &R::id),
        field("taskId", &R::task_id),
        field("runtimeId", &R::runtime_id),
        field("parentRuntimeId", &R::parent_runtime_id),
        field("sourceTaskId", &R::source_task_id),
        field("nodeId", &R::node_id),
        field("eventType", &R::event_type),
        field("payload", &R::payload),
        field("createdAt", &R::created_at),
    };
  }
};

// The current progress of an agent run.
struct AgentRunProgress {
  std::string phase;
  std::optional<std::string> message;
  std::optional<int64_t> percent;
  std::optional<std::string> current_tool;
  std::optional<int64_t> token_count;
  std::optional<int64_t> step_index;
  std::optional<int64_t> step_total;

  bool operator==(const AgentRunProgress&) const = default;

  static constexpr std::string_view record_name = "AgentRunProgress";
  static constexpr bool record_defaults = true;
  template <class Self = AgentRunProgress>
  static constexpr auto record_fields() {
    using R = Self;
    return std::tuple{
        field("phase", &R::phase),
        field("message", &R::message),
        field("percent", &R::percent),
        field("currentTool", &R::current_tool),
        field("tokenCount", &R::token_count),
        field("stepIndex", &R::step_index),
        field("stepTotal", &R::step_total),
    };
  }
};

// One execution of the agent. `progress` is always an object (null refused).
struct AgentRunRecord {
  std::string id;
  std::optional<std::string> session_id;
  std::optional<std::string> task_id;
  std::optional<std::string> parent_run_id;
  std::optional<std::string> root_run_id;
  std::string runtime_mode;
  std::optional<std::string> role_id;
  std::string source;
  std::string status;
  AgentRunProgress progress;
  std::optional<std::string> input_summary;
  std::optional<std::string> output_summary;
  std::optional<std::string> error;
  Json metadata;
  int64_t created_at = 0;
  std::optional<int64_t> started_at;
  int64_t updated_at = 0;
  std::optional<int64_t> completed_at;

  bool operator==(const AgentRunRecord&) const = default;

  static constexpr std::string_view record_name = "AgentRunRecord";
  static constexpr bool record_defaults = true;
  template <class Self = AgentRunRecord>
  static constexpr auto record_fields() {
    using R = Self;
    return std::tuple{
        field("id", &R::id),
        field("sessionId", &R::session_id),
        field("taskId", &R::task_id),
        field("parentRunId", &R::parent_run_id),
        field("rootRunId", &R::root_run_id),
        field("runtimeMode", &R::runtime_mode),
        field("roleId", &R::role_id),
        field("source", &R::source),
        field("status", &R::status),
        field("progress", &R::progress),
        field("inputSummary", &R::input_summary),
        field("outputSummary", &R::output_summary),
        field("error", &R::error),
        field("metadata", &R::metadata),
        field("createdAt", &R::created_at),
        field("startedAt", &R::started_at),
        field("updatedAt", &R::updated_at),
        field("completedAt", &R::completed_at),
    };
  }
};

// One status or progress event of an agent run; `id` is its append time.
struct AgentRunEventRecord {
  int64_t id = 0;
  std::string run_id;
  std::string event_type;
  std::optional<std::string> phase;
  std::optional<std::string> message;
  Json payload;
  int64_t created_at = 0;

  bool operator==(const AgentRunEventRecord&) const = default;

  static constexpr std::string_view record_name = "AgentRunEventRecord";
  static constexpr bool record_defaults = true;
  template <class Self = AgentRunEventRecord>
  static constexpr auto record_fields() {
    using R = Self;
    return std::tuple{
        field("id", &R::id),
        field("runId", &R::run_id),
        field("eventType", &R::event_type),
        field("phase", &R::phase),
        field("message", &R::message),
        field("payload", &R::payload),
        field("createdAt", &R::created_at),
    };
  }
};

// One log line of an agent run; `id` is its append time.
struct AgentRunLogRecord {
  int64_t id = 0;
  std::string run_id;
  std::string level;
  std::string message;
  Json payload;
  int64_t created_at = 0;

  bool operator==(const AgentRunLogRecord&) const = default;

  static constexpr std::string_view record_name = "AgentRunLogRecord";
  static constexpr bool record_defaults = true;
  template <class Self = AgentRunLogRecord>
  static constexpr auto record_fields() {
    using R = Self;
    return std::tuple{
        field("id", &R::id),           field("runId", &R::run_id),    field("level", &R::level),
        field("message", &R::message), field("payload", &R::payload), field("createdAt", &R::created_at),
    };
  }
};

// Compiled once, in the .cpp beside this header.
extern template struct Codec<RuntimeTask>;
extern template struct Codec<RuntimeTrace>;
extern template struct Codec<AgentRunRecord>;
extern template struct Codec<AgentRunEventRecord>;
extern template struct Codec<AgentRunLogRecord>;

}  // namespace zarvo
