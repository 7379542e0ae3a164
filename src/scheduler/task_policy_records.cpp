// The readers and writers of the task policy's records, compiled once here.
#include "scheduler/task_policy_records.h"

namespace zarvo {

template struct Codec<TaskIntentSchema>;
template struct Codec<NormalizedTaskSpec>;
template struct Codec<TaskConflictSummary>;
template struct Codec<TaskPreviewResult>;

Result<TaskIntentSchema> deserialize_task_intent_schema(const Json& value) {
  return read_record_value<TaskIntentSchema>(value);
}

Json task_intent_schema_to_value(const TaskIntentSchema& intent) { return record_to_value(intent); }
Json task_preview_result_to_value(const TaskPreviewResult& preview) { return record_to_value(preview); }
Json normalized_task_spec_to_value(const NormalizedTaskSpec& spec) { return record_to_value(spec); }
Json task_conflict_summary_to_value(const TaskConflictSummary& conflict) { return record_to_value(conflict); }

std::string_view task_policy_decision_kind_name(TaskPolicyDecisionKind decision) {
  return variant_names(decision)[static_cast<size_t>(decision)];
}

Json task_policy_decision_kind_to_value(TaskPolicyDecisionKind decision) {
  return Json(std::string(task_policy_decision_kind_name(decision)));
}

}  // namespace zarvo
