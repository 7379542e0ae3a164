#include "commands/torvane_task_control/task_views.h"

#include <array>
#include <string_view>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "helpers/text_cleanup.h"
#include "json/json_optional.h"
#include "scheduler/job_execution_record.h"
#include "torvane/torvane_records.h"

namespace zarvo {

namespace {

constexpr auto kLiftedPayloadKeys = std::to_array<std::string_view>(
    {"cooldown", "policyDecision", "policyWarnings", "actionType", "goal", "prompt", "objective", "stepPrompt",
     "intervalMinutes", "time", "weekdays", "runAt", "riskRationale", "totalRounds", "completedRounds",
     "lastUpdatedReason"});

// A view object filled member by member: a braced list would copy each
// member once more, which a list of thousands of tasks feels.
struct ViewBuilder {
  Json value = Json::object();
  Json::object_t& members = value.get_ref<Json::object_t&>();
  template <class V>
  ViewBuilder& add(const char* key, V&& member) {
    members.emplace(key, Json(std::forward<V>(member)));
    return *this;
  }
};

Json latest_execution_value(const TorvaneJobExecutionRecord& execution) {
  ViewBuilder view;
  view.add("executionId", execution.id)
      .add("runId", text_or_null(execution.run_id))
      .add("status", execution.status)
      .add("scheduledForAt", text_or_null(execution.scheduled_for_at))
      .add("attemptNo", execution.attempt_no)
      .add("retryBucket", text_or_null(execution.retry_bucket))
      .add("lastHeartbeatAt", text_or_null(execution.last_heartbeat_at))
      .add("lastError", text_or_null(execution.last_error))
      .add("updatedAt", execution.updated_at);
  return std::move(view.value);
}

Json recent_execution_value(const TorvaneJobExecutionRecord& execution) {
  return Json{{"executionId", execution.id},
              {"runId", text_or_null(execution.run_id)},
              {"definitionId", execution.definition_id},
              {"status", execution.status},
              {"scheduledForAt", text_or_null(execution.scheduled_for_at)},
              {"attemptNo", execution.attempt_no},
              {"retryBucket", text_or_null(execution.retry_bucket)},
              {"lastError", text_or_null(execution.last_error)}};
}

bool one_of(std::string_view status, std::initializer_list<std::string_view> names) {
  for (std::string_view name : names)
    if (status == name) return true;
  return false;
}

}  // namespace

LatestExecutions latest_executions(const std::vector<TorvaneJobExecutionRecord>& executions) {
  LatestExecutions latest;
  for (const TorvaneJobExecutionRecord& execution : executions) {
    auto [slot, fresh] = latest.try_emplace(execution.definition_id, &execution);
    if (!fresh && slot->second->updated_at <= execution.updated_at) slot->second = &execution;
  }
  return latest;
}

Json torvane_task_view(const TorvaneJobDefinitionRecord& d, const LatestExecutions& latest) {
  ViewBuilder view;
  view.add("definitionId", d.id)
      .add("title", d.title)
      .add("kind", d.kind)
      .add("sourceKind", text_or_null(d.source_kind))
      .add("sourceTaskId", text_or_null(d.source_task_id))
      .add("enabled", d.enabled)
      .add("ownerScope", text_or_null(d.owner_scope))
      .add("createdBy", text_or_null(d.created_by))
      .add("creatorMode", text_or_null(d.creator_mode))
      .add("requiresConfirmation", d.requires_confirmation)
      .add("policySignature", text_or_null(d.policy_signature))
      .add("definitionFingerprint", text_or_null(d.definition_fingerprint))
      .add("triggerKind", d.trigger_kind)
      .add("progressionKind", d.progression_kind)
      .add("nextDueAt", text_or_null(d.next_due_at))
      .add("draftId", text_or_null(d.draft_id))
      .add("timezone", text_or_null(d.timezone))
      .add("missedRunPolicy", text_or_null(d.missed_run_policy))
      .add("updatedAt", d.updated_at)
      .add("createdAt", d.created_at);
  const Json::object_t* payload = d.payload.is_object() ? &d.payload.get_ref<const Json::object_t&>() : nullptr;
  for (std::string_view key : kLiftedPayloadKeys) {
    auto found = payload ? payload->find(key) : Json::object_t::const_iterator{};
    view.members.emplace(std::string(key), payload && found != payload->end() ? found->second : Json());
  }
  auto execution = latest.find(d.id);
  view.add("latestExecution", execution == latest.end() ? Json() : latest_execution_value(*execution->second));
  return std::move(view.value);
}

Result<Json> list_torvane_tasks(AppState& state, const Json& payload) {
  std::optional<std::string> owner;
  bool include_drafts = true;
  if (payload.is_object()) {
    owner = opt_json_trimmed_string(payload.contains("ownerScope") ? &payload["ownerScope"] : nullptr);
    if (auto flag = payload.find("includeDrafts"); flag != payload.end() && flag->is_boolean()) include_drafts = *flag;
  }
  return with_store(state, [&](const AppStore& store) {
    LatestExecutions latest = latest_executions(store_list<TorvaneJobExecutionRecord>(store));
    Json items = Json::array();
    for (const TorvaneJobDefinitionRecord& definition : store_list<TorvaneJobDefinitionRecord>(store)) {
      if (!include_drafts && definition.requires_confirmation) continue;
      if (owner && definition.owner_scope != *owner) continue;
      items.push_back(torvane_task_view(definition, latest));
    }
    size_t count = items.size();
    return Json{{"success", true}, {"items", std::move(items)}, {"count", count}};
  });
}

Result<Json> torvane_task_stats(AppState& state, const Json&) {
  return with_store(state, [](const AppStore& store) {
    const auto& definitions = store_list<TorvaneJobDefinitionRecord>(store);
    const auto& executions = store_list<TorvaneJobExecutionRecord>(store);
    size_t drafts = 0, active = 0, running = 0, failed = 0;
    for (const auto& d : definitions) {
      if (d.requires_confirmation) ++drafts;
      else if (d.enabled) ++active;
    }
    Json recent = Json::array();
    for (const auto& e : executions) {
      if (one_of(e.status, {"queued", "leased", "running", "retrying"})) ++running;
      if (one_of(e.status, {"failed", "dead_lettered"})) ++failed;
      if (!e.archived_at && recent.size() < 12) recent.push_back(recent_execution_value(e));
    }
    return Json{{"success", true},
                {"definitions", {{"total", definitions.size()}, {"drafts", drafts}, {"active", active}}},
                {"executions",
                 {{"total", executions.size()}, {"running", running}, {"failed", failed}, {"recent", std::move(recent)}}}};
  });
}

}  // namespace zarvo
