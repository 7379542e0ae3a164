// The torvane runner's stored records: the runner state (the store's single
// `torvaneState`) with its scheduled tasks, long-cycle tasks and content
// projects, and the job definitions the scheduler runs.
//
// Two reading families meet here. The runner state and its two task kinds
// have no defaults in the store: every non-optional key must be present, and
// the array form holds exactly every field. Projects and job definitions
// default every absent field, so `{}` and `[]` are records. Times are decimal
// millisecond texts. Every key is written, in declared order, unset optionals
// as null.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/record.h"

namespace zarvo {

struct TorvaneScheduledTaskRecord {
  std::string id;
  std::string name;
  bool enabled = false;
  std::string mode;
  std::string prompt;
  std::optional<std::string> project_id;
  std::optional<int64_t> interval_minutes;
  std::optional<std::string> time;
  std::optional<std::vector<int64_t>> weekdays;
  std::optional<std::string> run_at;
  std::string created_at;
  std::string updated_at;
  std::optional<std::string> last_run_at;
  std::optional<std::string> last_result;
  std::optional<std::string> last_error;
  std::optional<std::string> next_run_at;
  // Set when a program on this computer drafted the task: its runs start
  // as that program's work.
  std::optional<bool> started_by_local_program;

  bool operator==(const TorvaneScheduledTaskRecord&) const = default;

  static constexpr std::string_view record_name = "TorvaneScheduledTaskRecord";
  template <class Self = TorvaneScheduledTaskRecord>
  static constexpr auto record_fields() {
    using R = Self;
    return std::tuple{
        field("id", &R::id),
        field("name", &R::name),
        field("enabled", &R::enabled),
        field("mode", &R::mode),
        field("prompt", &R::prompt),
        field("projectId", &R::project_id),
        field("intervalMinutes", &R::interval_minutes),
        field("time", &R::time),
        field("weekdays", &R::weekdays),
        field("runAt", &R::run_at),
        field("createdAt", &R::created_at),
        field("updatedAt", &R::updated_at),
        field("lastRunAt", &R::last_run_at),
        field("lastResult", &R::last_result),
        field("lastError", &R::last_error),
        field("nextRunAt", &R::next_run_at),
        field("startedByLocalProgram", &R::started_by_local_program, kDefault | kOmitUnset),
    };
  }
};

struct TorvaneLongCycleTaskRecord {
  std::string id;
  std::string name;
  bool enabled = false;
  std::string status;
  std::string objective;
  std::string step_prompt;
  std::optional<std::string> project_id;
  int64_t interval_minutes = 0;
  int64_t total_rounds = 0;
  int64_t completed_rounds = 0;
  std::string created_at;
  std::string updated_at;
  std::optional<std::string> last_run_at;
  std::optional<std::string> last_result;
  std::optional<std::string> last_error;
  std::optional<std::string> next_run_at;
  // Set when a program on this computer drafted the task: its runs start
  // as that program's work.
  std::optional<bool> started_by_local_program;

  bool operator==(const TorvaneLongCycleTaskRecord&) const = default;

  static constexpr std::string_view record_name = "TorvaneLongCycleTaskRecord";
  template <class Self = TorvaneLongCycleTaskRecord>
  static constexpr auto record_fields() {
    using R = Self;
    return std::tuple{
        field("id", &R::id),
        field("name", &R::name),
        field("enabled", &R::enabled),
        field("status", &R::status),
        field("objective", &R::objective),
        field("stepPrompt", &R::step_prompt),
        field("projectId", &R::project_id),
        field("intervalMinutes", &R::interval_minutes),
        field("totalRounds", &R::total_rounds),
        field("completedRounds", &R::completed_rounds),
        field("createdAt", &R::created_at),
        field("updatedAt", &R::updated_at),
        field("lastRunAt", &R::last_run_at),
        field("lastResult", &R::last_result),
        field("lastError", &R::last_error),
        field("nextRunAt", &R::next_run_at),
        field("startedByLocalProgram", &R::started_by_local_program, kDefault | kOmitUnset),
    };
  }
};

// One orchestrated content run of the torvane agent. Stored records may come
// from older versions, so every field defaults.
struct TorvaneProjectRecord {
  std::string id;
  std::string goal;
  std::optional<std::string> platform;
  std::optional<std::string> task_type;
  std::string status;
  std::optional<std::string> run_id;
  std::optional<std::string> graph_id;
  std::optional<std::string> runtime_task_id;
  std::optional<std::string> collab_session_id;
  std::optional<std::string> content_format;
  std::optional<std::string> artifact_path;
  std::vector<Json> artifacts;
  std::vector<Json> checkpoints;
  std::vector<Json> learning_candidates;
  std::vector<Json> skill_runs;
  Json metadata;
  std::optional<std::string> created_at;
  std::string updated_at;

  bool operator==(const TorvaneProjectRecord&) const = default;

  static constexpr std::string_view record_name = "TorvaneProjectRecord";
  static constexpr bool record_defaults = true;
  template <class Self = TorvaneProjectRecord>
  static constexpr auto record_fields() {
    using R = Self;
    return std::tuple{
        field("id", &R::id),
        field("goal", &R::goal),
        field("platform", &R::platform),
        field("taskType", &R::task_type),
        field("status", &R::status),
        field("runId", &R::run_id),
        field("graphId", &R::graph_id),
        field("runtimeTaskId", &R::runtime_task_id),
        field("collabSessionId", &R::collab_session_id),
        field("contentFormat", &R::content_format),
        field("artifactPath", &R::artifact_path),
        field("artifacts", &R::artifacts),
        field("checkpoints", &R::checkpoints),
        field("learningCandidates", &R::learning_candidates),
        field("skillRuns", &R::skill_runs),
        field("metadata", &R::metadata),
        field("createdAt", &R::created_at),
        field("updatedAt", &R::updated_at),
    };
  }
};

// The heartbeat settings a new runner state starts with.
Json default_torvane_heartbeat();

// The runner's switches, limits, tick times, heartbeat settings and the
// user's tasks and projects. The member initializers are the runner's
// defaults; reading a stored record never falls back on them.
struct TorvaneStateRecord {
  bool enabled = false;
  std::string lock_state = "owner";
  std::optional<std::string> blocked_by;
  int64_t interval_minutes = 20;
  bool keep_alive_when_no_window = true;
  int64_t max_projects_per_tick = 1;
  int64_t max_automation_per_tick = 2;
  bool is_ticking = false;
  std::optional<std::string> current_project_id;
  std::optional<std::string> current_automation_task_id;
  std::optional<std::string> next_automation_fire_at;
  std::vector<std::string> in_flight_task_ids;
  std::vector<std::string> in_flight_long_cycle_task_ids;
  bool heartbeat_in_flight = false;
  std::optional<std::string> last_tick_at;
  std::optional<std::string> next_tick_at;
  std::optional<std::string> next_maintenance_at;
  std::optional<std::string> last_error = "Torvane runner is idle.";
  Json heartbeat = default_torvane_heartbeat();
  std::vector<TorvaneScheduledTaskRecord> scheduled_tasks;
  std::vector<TorvaneLongCycleTaskRecord> long_cycle_tasks;
  std::vector<TorvaneProjectRecord> projects;

  bool operator==(const TorvaneStateRecord&) const = default;

  static constexpr std::string_view record_name = "TorvaneStateRecord";
  template <class Self = TorvaneStateRecord>
  static constexpr auto record_fields() {
    using R = Self;
    return std::tuple{
        field("enabled", &R::enabled),
        field("lockState", &R::lock_state),
        field("blockedBy", &R::blocked_by),
        field("intervalMinutes", &R::interval_minutes),
        field("keepAliveWhenNoWindow", &R::keep_alive_when_no_window),
        field("maxProjectsPerTick", &R::max_projects_per_tick),
        field("maxAutomationPerTick", &R::max_automation_per_tick),
        field("isTicking", &R::is_ticking),
        field("currentProjectId", &R::current_project_id),
        field("currentAutomationTaskId", &R::current_automation_task_id),
        field("nextAutomationFireAt", &R::next_automation_fire_at),
        field("inFlightTaskIds", &R::in_flight_task_ids),
        field("inFlightLongCycleTaskIds", &R::in_flight_long_cycle_task_ids),
        field("heartbeatInFlight", &R::heartbeat_in_flight),
        field("lastTickAt", &R::last_tick_at),
        field("nextTickAt", &R::next_tick_at),
        field("nextMaintenanceAt", &R::next_maintenance_at),
        field("lastError", &R::last_error),
        // Null is a stored heartbeat like any other; only a missing key fails.
        field("heartbeat", &R::heartbeat, kKeyRequired),
        field("scheduledTasks", &R::scheduled_tasks),
        field("longCycleTasks", &R::long_cycle_tasks),
        field("projects", &R::projects),
    };
  }
};

// The runner state of a new store and of a store that lacks one.
TorvaneStateRecord default_torvane_state();

struct TorvaneJobDefinitionRecord {
  std::string id;
  std::optional<std::string> source_kind;
  std::optional<std::string> source_task_id;
  std::string kind;
  std::string title;
  bool enabled = false;
  std::optional<std::string> owner_context_id;
  std::string runtime_mode;
  std::string trigger_kind;
  std::string progression_kind;
  Json payload;
  std::optional<std::string> next_due_at;
  std::optional<std::string> last_enqueued_at;
  std::optional<std::string> definition_fingerprint;
  std::optional<std::string> task_contract_version;
  std::optional<std::string> agent_intent_ref;
  std::optional<std::string> policy_signature;
  std::optional<std::string> owner_scope;
  std::optional<std::string> created_by;
  std::optional<std::string> creator_mode;
  bool requires_confirmation = false;
  std::optional<std::string> draft_id;
  std::optional<std::string> timezone;
  std::optional<std::string> missed_run_policy;
  // A program on this computer drafted it (kept from the draft to the task
  // and each definition made from that task).
  std::optional<bool> started_by_local_program;
  std::string created_at;
  std::string updated_at;

  bool operator==(const TorvaneJobDefinitionRecord&) const = default;

  static constexpr std::string_view record_name = "TorvaneJobDefinitionRecord";
  static constexpr bool record_defaults = true;
  template <class Self = TorvaneJobDefinitionRecord>
  static constexpr auto record_fields() {
    using R = Self;
    return std::tuple{
        field("id", &R::id),
        field("sourceKind", &R::source_kind),
        field("sourceTaskId", &R::source_task_id),
        field("kind", &R::kind),
        field("title", &R::title),
        field("enabled", &R::enabled),
        field("ownerContextId", &R::owner_context_id),
        field("runtimeMode", &R::runtime_mode),
        field("triggerKind", &R::trigger_kind),
        field("progressionKind", &R::progression_kind),
        field("payload", &R::payload),
        field("nextDueAt", &R::next_due_at),
        field("lastEnqueuedAt", &R::last_enqueued_at),
        field("definitionFingerprint", &R::definition_fingerprint),
        field("taskContractVersion", &R::task_contract_version),
        field("agentIntentRef", &R::agent_intent_ref),
        field("policySignature", &R::policy_signature),
        field("ownerScope", &R::owner_scope),
        field("createdBy", &R::created_by),
        field("creatorMode", &R::creator_mode),
        field("requiresConfirmation", &R::requires_confirmation),
        field("draftId", &R::draft_id),
        field("timezone", &R::timezone),
        field("missedRunPolicy", &R::missed_run_policy),
        field("createdAt", &R::created_at),
        field("updatedAt", &R::updated_at),
        field("startedByLocalProgram", &R::started_by_local_program, kDefault | kOmitUnset),
    };
  }
};

// Compiled once, in the .cpp beside this header.
extern template struct Codec<TorvaneStateRecord>;
extern template struct Codec<TorvaneJobDefinitionRecord>;

}  // namespace zarvo
