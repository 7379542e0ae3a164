// The task policy's rules, verdict and signatures.
#include "scheduler/task_policy.h"

#include <algorithm>

#include "helpers/text_basics.h"
#include "helpers/file_hash.h"
#include "json/json_optional.h"
#include "json/json_write.h"
#include "records/torvane_records.h"
#include "scheduler/definition_fingerprint.h"
#include "scheduler/task_schedule.h"

namespace zarvo {
namespace {

constexpr int64_t kPendingThreshold = 2;
constexpr int64_t kMinimumFrequencyMinutes = 5;
constexpr int64_t kDefaultFailureCount = 3;
constexpr const char* kDefaultCooldownReason = "连续失败进入冷却";
constexpr const char* kLegacyOwnerScope = "legacy:torvane";

template <class T>
Json optional_value(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

std::string definition_owner(const TorvaneJobDefinitionRecord& definition) {
  if (definition.owner_scope) return *definition.owner_scope;
  if (definition.owner_context_id) return *definition.owner_context_id;
  return kLegacyOwnerScope;
}

std::string payload_action_type(const Json& payload) {
  if (!payload.is_object()) return "";
  auto it = payload.find("actionType");
  return it != payload.end() && it->is_string() ? it->get<std::string>() : "";
}

bool own_scope_is(const TorvaneJobDefinitionRecord& definition, const std::string& owner_scope) {
  return definition.owner_scope && *definition.owner_scope == owner_scope;
}

// The rejection of an active cooldown marker in the payload, if there is one.
std::optional<std::string> cooldown_rejection(const Json& payload) {
  if (!payload.is_object()) return std::nullopt;
  auto marker = payload.find("cooldown");
  if (marker == payload.end() || !marker->is_object()) return std::nullopt;
  auto state = marker->find("state");
  if (state == marker->end() || !state->is_string() || state->get<std::string>() != "active") return std::nullopt;
  int64_t failures = kDefaultFailureCount;
  auto count = marker->find("consecutiveFailures");
  if (count != marker->end() && count->is_number_unsigned()) {
    failures = static_cast<int64_t>(std::min<uint64_t>(count->get<uint64_t>(), INT64_MAX));
  } else if (count != marker->end() && count->is_number_integer() && count->get<int64_t>() >= 0) {
    failures = count->get<int64_t>();
  }
  auto reason = marker->find("reason");
  const std::string why =
      reason != marker->end() && reason->is_string() ? reason->get<std::string>() : kDefaultCooldownReason;
  return "该任务指纹处于 cooldown，需人工确认后恢复。连续失败 " + std::to_string(failures) + " 次，原因：" + why;
}

std::string intent_fingerprint(const TaskIntentSchema& intent, const NormalizedTaskSchedule& normalized) {
  const NormalizedTaskSpec& spec = normalized.spec;
  Json payload = Json::object();
  payload["actionType"] = intent.action_type;
  payload["goal"] = text_or_null(intent.goal);
  payload["prompt"] = text_or_null(intent.prompt);
  payload["objective"] = text_or_null(intent.objective);
  payload["stepPrompt"] = text_or_null(intent.step_prompt);
  payload["intervalMinutes"] = optional_value(spec.interval_minutes);
  payload["time"] = text_or_null(spec.time);
  payload["weekdays"] = optional_value(spec.weekdays);
  payload["runAt"] = text_or_null(spec.run_at);
  payload["totalRounds"] = optional_value(spec.total_rounds);
  return compute_definition_fingerprint(normalized.task_kind, intent.name, intent.owner_scope, spec.mode, payload);
}

}  // namespace

bool is_high_risk_action(std::string_view action_type) {
  static constexpr std::string_view kHighRisk[] = {"delete", "external_send", "media_publish", "publish", "write_file"};
  const std::string word = text_ascii_lower(trim_view(action_type));
  return std::find(std::begin(kHighRisk), std::end(kHighRisk), word) != std::end(kHighRisk);
}

std::optional<TaskConflictSummary> conflict_summary_for_definition(const TorvaneJobDefinitionRecord& definition,
                                                                   const TaskIntentSchema& intent,
                                                                   const std::string& fingerprint) {
  const std::string owner = definition_owner(definition);
  if (owner != intent.owner_scope) return std::nullopt;
  std::string action_type = payload_action_type(definition.payload);
  const std::string stored_fingerprint =
      definition.definition_fingerprint ? *definition.definition_fingerprint
                                        : compute_definition_fingerprint(definition.kind, definition.title, owner,
                                                                         definition.trigger_kind, definition.payload);
  if (stored_fingerprint != fingerprint && action_type != intent.action_type) return std::nullopt;
  TaskConflictSummary summary;
  summary.definition_id = definition.id;
  summary.title = definition.title;
  summary.owner_scope = definition.owner_scope;
  summary.action_type = std::move(action_type);
  summary.trigger_kind = definition.trigger_kind;
  summary.next_due_at = definition.next_due_at;
  summary.requires_confirmation = definition.requires_confirmation;
  summary.lifecycle_state = definition.requires_confirmation ? "draft" : definition.enabled ? "active" : "paused";
  return summary;
}

Result<TaskPreviewResult> evaluate_task_policy(const BoxedList<TorvaneJobDefinitionRecord>& definitions,
                                               const TaskIntentSchema& intent, int64_t now_ms) {
  ZARVO_TRY_ASSIGN(NormalizedTaskSchedule normalized, normalize_task_schedule(intent, now_ms));
  TaskPreviewResult preview;
  preview.definition_fingerprint = intent_fingerprint(intent, normalized);
  const std::string& fingerprint = preview.definition_fingerprint;
  for (const TorvaneJobDefinitionRecord& definition : definitions) {
    if (auto conflict = conflict_summary_for_definition(definition, intent, fingerprint)) {
      preview.conflict_tasks.push_back(std::move(*conflict));
    }
  }

  std::vector<std::string>& reasons = preview.rejection_reasons;
  std::vector<std::string>& warnings = preview.policy_warnings;
  const int64_t pending = std::count_if(definitions.begin(), definitions.end(), [&](const auto& definition) {
    return own_scope_is(definition, intent.owner_scope) && definition.requires_confirmation;
  });
  if (pending >= kPendingThreshold) {
    reasons.push_back("当前 ownerScope 已存在 " + std::to_string(pending) + " 个待确认任务，超过会话阈值 " +
                      std::to_string(kPendingThreshold) + "。");
  }
  const auto& frequency = normalized.spec.frequency_minutes;
  const bool admin = intent.creator_mode && text_ascii_lower(trim_view(*intent.creator_mode)) == "admin";
  if (frequency && *frequency < kMinimumFrequencyMinutes && !admin) {
    reasons.push_back("任务频率 " + std::to_string(*frequency) + " 分钟低于最小阈值 " +
                      std::to_string(kMinimumFrequencyMinutes) + " 分钟。");
  }
  const bool high_risk = is_high_risk_action(intent.action_type);
  if (high_risk) {
    warnings.push_back("高风险动作需要显式确认，并建议附带 riskRationale。");
    if (!intent.risk_rationale || trim_view(*intent.risk_rationale).empty()) {
      reasons.push_back("高风险任务必须附带 riskRationale。");
    }
  }
  auto same_task = std::find_if(definitions.begin(), definitions.end(), [&](const auto& definition) {
    return own_scope_is(definition, intent.owner_scope) && definition.definition_fingerprint &&
           *definition.definition_fingerprint == fingerprint;
  });
  if (same_task != definitions.end()) {
    if (auto rejection = cooldown_rejection(same_task->payload)) reasons.push_back(std::move(*rejection));
  }
  const bool conflicts = !preview.conflict_tasks.empty();
  if (conflicts) {
    const bool active = std::any_of(preview.conflict_tasks.begin(), preview.conflict_tasks.end(),
                                    [](const auto& conflict) { return conflict.lifecycle_state == "active"; });
    if (active) {
      reasons.push_back("检测到同 ownerScope + 同定义指纹的重复任务。");
    } else {
      warnings.push_back("检测到同 ownerScope 下的相似任务，建议确认后再创建。");
    }
  }

  if (!reasons.empty()) {
    preview.policy_decision = TaskPolicyDecisionKind::kReject;
    preview.decision = conflicts ? "conflict" : "reject";
  } else if (high_risk || conflicts) {
    preview.policy_decision = TaskPolicyDecisionKind::kRequireConfirm;
    preview.decision = conflicts ? "conflict" : "ok";
  } else {
    preview.policy_decision = TaskPolicyDecisionKind::kAllow;
    preview.decision = "ok";
  }
  preview.requires_confirmation = preview.policy_decision != TaskPolicyDecisionKind::kAllow;
  preview.preview_run_at = normalized.spec.next_due_at;
  preview.normalized = std::move(normalized.spec);

  Json signed_fields = Json::object();
  signed_fields["decision"] = preview.decision;
  signed_fields["fingerprint"] = fingerprint;
  signed_fields["normalized"] = normalized_task_spec_to_value(preview.normalized);
  signed_fields["ownerScope"] = intent.owner_scope;
  signed_fields["policyDecision"] = task_policy_decision_kind_to_value(preview.policy_decision);
  signed_fields["previewRunAt"] = preview.preview_run_at;
  signed_fields["reasons"] = reasons;
  signed_fields["requiresConfirmation"] = preview.requires_confirmation;
  signed_fields["warnings"] = warnings;
  preview.policy_signature = sha256_text_hex(json_compact_text(signed_fields));
  preview.preview_token = sha256_text_hex(fingerprint + ":" + preview.preview_run_at + ":" + preview.policy_signature);

  // Latest first by the text of nextDueAt; those without one last.
  std::stable_sort(preview.conflict_tasks.begin(), preview.conflict_tasks.end(), [](const auto& a, const auto& b) {
    if (!a.next_due_at || !b.next_due_at) return a.next_due_at.has_value() && !b.next_due_at.has_value();
    return *a.next_due_at > *b.next_due_at;
  });
  return preview;
}

}  // namespace zarvo
