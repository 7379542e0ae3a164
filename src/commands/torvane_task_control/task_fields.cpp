#include "commands/torvane_task_control/task_fields.h"

#include "helpers/json_members.h"
#include "json/json_optional.h"

namespace zarvo {

std::optional<std::vector<int64_t>> task_integer_list_field(const Json& object, std::string_view key) {
  const Json* value = find_member(object, key);
  if (!value || !value->is_array()) return std::nullopt;
  std::vector<int64_t> list;
  for (const Json& element : *value)
    if (auto number = json_int64(&element)) list.push_back(*number);
  return list;
}

void write_intent_into_payload(Json& payload, const TaskIntentSchema& intent, const TaskPreviewResult& verdict) {
  payload["actionType"] = intent.action_type;
  payload["goal"] = text_or_null(intent.goal);
  payload["objective"] = text_or_null(intent.objective);
  payload["stepPrompt"] = text_or_null(intent.step_prompt);
  payload["riskRationale"] = text_or_null(intent.risk_rationale);
  payload["metadata"] = intent.metadata;
  payload["policyDecision"] = task_policy_decision_kind_to_value(verdict.policy_decision);
  payload["policyWarnings"] = verdict.policy_warnings;
}

}  // namespace zarvo
