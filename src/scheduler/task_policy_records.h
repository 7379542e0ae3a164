// The records of the task policy: the task intent a caller describes, and the
// preview the policy answers with (its verdict, the normalised schedule and
// the stored definitions it conflicts with).
//
// The intent is read from JSON: every field may be absent; the plain-text
// fields take no null, the others read null as absent; unknown keys are
// skipped; it may also come as an array of its values in declared order. The
// result records are only written. Every value form lists every key (unset
// values as null), sorted by key.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/record.h"

namespace zarvo {

struct TaskIntentSchema {
  std::string kind;
  std::string intent;
  std::string name;
  std::optional<std::string> cron;
  std::optional<std::string> goal;
  std::string action_type;
  std::string owner_scope;
  std::optional<std::string> window;
  std::optional<std::string> timezone;
  std::optional<std::string> creator_mode;
  std::optional<std::string> created_by;
  std::optional<std::string> risk_rationale;
  std::optional<std::string> prompt;
  std::optional<std::string> objective;
  std::optional<std::string> step_prompt;
  std::optional<std::string> mode;
  std::optional<int64_t> interval_minutes;
  std::optional<std::string> time;
  std::optional<std::vector<int64_t>> weekdays;
  std::optional<std::string> run_at;
  std::optional<int64_t> total_rounds;
  std::optional<std::string> missed_run_policy;
  Json metadata;

  bool operator==(const TaskIntentSchema&) const = default;

  static constexpr std::string_view record_name = "TaskIntentSchema";
  static constexpr bool record_defaults = true;
  template <class Self = TaskIntentSchema>
  static constexpr auto record_fields() {
    using R = Self;
    return std::tuple{
        field("kind", &R::kind),
        field("intent", &R::intent),
        field("name", &R::name),
        field("cron", &R::cron),
        field("goal", &R::goal),
        field("actionType", &R::action_type),
        field("ownerScope", &R::owner_scope),
        field("window", &R::window),
        field("timezone", &R::timezone),
        field("creatorMode", &R::creator_mode),
        field("createdBy", &R::created_by),
        field("riskRationale", &R::risk_rationale),
        field("prompt", &R::prompt),
        field("objective", &R::objective),
        field("stepPrompt", &R::step_prompt),
        field("mode", &R::mode),
        field("intervalMinutes", &R::interval_minutes),
        field("time", &R::time),
        field("weekdays", &R::weekdays),
        field("runAt", &R::run_at),
        field("totalRounds", &R::total_rounds),
        field("missedRunPolicy", &R::missed_run_policy),
        field("metadata", &R::metadata),
    };
  }
};

// The verdict of the policy.
enum class TaskPolicyDecisionKind {
  kAllow,
  kRequireConfirm,
  kReject,
};
constexpr std::array<std::string_view, 3> variant_names(TaskPolicyDecisionKind) {
  return {"allow", "require_confirm", "reject"};
}

// The schedule as the preview shows it and the definition will keep it.
// Times are decimal millisecond texts.
struct NormalizedTaskSpec {
  std::string kind;
  std::string mode;
  std::optional<int64_t> interval_minutes;
  std::optional<std::string> time;
  std::optional<std::vector<int64_t>> weekdays;
  std::optional<std::string> run_at;
  std::string next_due_at;
  std::string preview_label;
  std::optional<int64_t> frequency_minutes;
  std::string progression_kind;
  std::optional<int64_t> total_rounds;
  std::string missed_run_policy;

  bool operator==(const NormalizedTaskSpec&) const = default;

  static constexpr std::string_view record_name = "NormalizedTaskSpec";
  template <class Self = NormalizedTaskSpec>
  static constexpr auto record_fields() {
    using R = Self;
    return std::tuple{
        field("kind", &R::kind),
        field("mode", &R::mode),
        field("intervalMinutes", &R::interval_minutes),
        field("time", &R::time),
        field("weekdays", &R::weekdays),
        field("runAt", &R::run_at),
        field("nextDueAt", &R::next_due_at),
        field("previewLabel", &R::preview_label),
        field("frequencyMinutes", &R::frequency_minutes),
        field("progressionKind", &R::progression_kind),
        field("totalRounds", &R::total_rounds),
        field("missedRunPolicy", &R::missed_run_policy),
    };
  }
};

// A stored job definition the intent conflicts with.
struct TaskConflictSummary {
  std::string definition_id;
  std::string title;
  std::optional<std::string> owner_scope;
  std::string action_type;
  std::string trigger_kind;
  std::optional<std::string> next_due_at;
  bool requires_confirmation = false;
  std::string lifecycle_state;

  bool operator==(const TaskConflictSummary&) const = default;

  static constexpr std::string_view record_name = "TaskConflictSummary";
  template <class Self = TaskConflictSummary>
  static constexpr auto record_fields() {
    using R = Self;
    return std::tuple{
        field("definitionId", &R::definition_id),
        field("title", &R::title),
        field("ownerScope", &R::owner_scope),
        field("actionType", &R::action_type),
        field("triggerKind", &R::trigger_kind),
        field("nextDueAt", &R::next_due_at),
        field("requiresConfirmation", &R::requires_confirmation),
        field("lifecycleState", &R::lifecycle_state),
    };
  }
};

struct TaskPreviewResult {
  std::string decision;
  TaskPolicyDecisionKind policy_decision = TaskPolicyDecisionKind::kAllow;
  std::string preview_token;
  std::string preview_run_at;
  std::vector<std::string> policy_warnings;
  std::vector<std::string> rejection_reasons;
  std::vector<TaskConflictSummary> conflict_tasks;
  bool requires_confirmation = false;
  std::string definition_fingerprint;
  std::string policy_signature;
  NormalizedTaskSpec normalized;

  bool operator==(const TaskPreviewResult&) const = default;

  static constexpr std::string_view record_name = "TaskPreviewResult";
  template <class Self = TaskPreviewResult>
  static constexpr auto record_fields() {
    using R = Self;
    return std::tuple{
        field("decision", &R::decision),
        field("policyDecision", &R::policy_decision),
        field("previewToken", &R::preview_token),
        field("previewRunAt", &R::preview_run_at),
        field("policyWarnings", &R::policy_warnings),
        field("rejectionReasons", &R::rejection_reasons),
        field("conflictTasks", &R::conflict_tasks),
        field("requiresConfirmation", &R::requires_confirmation),
        field("definitionFingerprint", &R::definition_fingerprint),
        field("policySignature", &R::policy_signature),
        field("normalized", &R::normalized),
    };
  }
};

// Reads an intent from its object or positional form; the record layer's
// texts on failure (a wrong type, a key twice when read from text).
Result<TaskIntentSchema> deserialize_task_intent_schema(const Json& value);

Json task_intent_schema_to_value(const TaskIntentSchema& intent);
Json task_preview_result_to_value(const TaskPreviewResult& preview);
Json normalized_task_spec_to_value(const NormalizedTaskSpec& spec);
Json task_conflict_summary_to_value(const TaskConflictSummary& conflict);
// The verdict's JSON text ("allow", "require_confirm", "reject").
Json task_policy_decision_kind_to_value(TaskPolicyDecisionKind decision);
std::string_view task_policy_decision_kind_name(TaskPolicyDecisionKind decision);

// Compiled once, in the .cpp beside this header.
extern template struct Codec<TaskIntentSchema>;
extern template struct Codec<NormalizedTaskSpec>;
extern template struct Codec<TaskConflictSummary>;
extern template struct Codec<TaskPreviewResult>;

}  // namespace zarvo
