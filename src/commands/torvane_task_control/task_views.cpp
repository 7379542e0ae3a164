#include "commands/torvane_task_control/task_views.h"

#include <array>
#include <string_view>
#include <tuple>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "commands/torvane_task_control/task_view_cache.h"
#include "helpers/text_cleanup.h"
#include "json/json_optional.h"
#include "records/job_execution_record.h"
#include "records/torvane_records.h"

namespace zarvo {

namespace {

constexpr auto kLiftedPayloadKeys =
    std::to_array<std::string_view>({"cooldown", "policyDecision", "policyWarnings", "actionType", "goal", "prompt",
                                     "objective", "stepPrompt", "intervalMinutes", "time", "weekdays", "runAt",
                                     "riskRationale", "totalRounds", "completedRounds", "lastUpdatedReason"});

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

using Execution = TorvaneJobExecutionRecord;

// The execution members a task view shows, one list for the copy, the
// comparison and the view itself.
constexpr auto kExecutionViewMembers = std::tuple{&Execution::id,
                                                  &Execution::run_id,
                                                  &Execution::status,
                                                  &Execution::scheduled_for_at,
                                                  &Execution::attempt_no,
                                                  &Execution::retry_bucket,
                                                  &Execution::last_heartbeat_at,
                                                  &Execution::last_error,
                                                  &Execution::updated_at};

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

LatestExecutions latest_executions(const std::vector<TorvaneJobExecutionRecord>& executions, size_t definitions) {
  LatestExecutions latest;
  latest.reserve(definitions);
  for (const TorvaneJobExecutionRecord& execution : executions) {
    auto [slot, fresh] = latest.try_emplace(execution.definition_id, &execution);
    if (!fresh && slot->second->updated_at <= execution.updated_at) slot->second = &execution;
  }
  return latest;
}

TorvaneJobExecutionRecord execution_view_fields(const TorvaneJobExecutionRecord& execution) {
  TorvaneJobExecutionRecord fields;
  std::apply([&](auto... member) { ((fields.*member = execution.*member), ...); }, kExecutionViewMembers);
  return fields;
}

bool same_execution_view_fields(const TorvaneJobExecutionRecord& a, const TorvaneJobExecutionRecord& b) {
  return std::apply([&](auto... member) { return ((a.*member == b.*member) && ...); }, kExecutionViewMembers);
}

Json torvane_task_view(const TorvaneJobDefinitionRecord& d, const TorvaneJobExecutionRecord* latest) {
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
  view.add("latestExecution", latest ? latest_execution_value(*latest) : Json());
  return std::move(view.value);
}

TaskListFilter task_list_filter(const Json& payload) {
  TaskListFilter filter;
  if (payload.is_object()) {
    filter.owner_scope = opt_json_trimmed_string(payload.contains("ownerScope") ? &payload["ownerScope"] : nullptr);
    if (auto flag = payload.find("includeDrafts"); flag != payload.end() && flag->is_boolean())
      filter.include_drafts = *flag;
  }
  return filter;
}

void for_each_listed_task(const AppStore& store, const TaskListFilter& filter, const ListedTask& listed) {
  const auto& definitions = store_list<TorvaneJobDefinitionRecord>(store);
  LatestExecutions latest = latest_executions(store_list<TorvaneJobExecutionRecord>(store), definitions.size());
  for (size_t position = 0; position < definitions.size(); ++position) {
    const TorvaneJobDefinitionRecord& definition = definitions[position];
    if (!filter.include_drafts && definition.requires_confirmation) continue;
    if (filter.owner_scope && definition.owner_scope != *filter.owner_scope) continue;
    auto execution = latest.find(definition.id);
    listed(definition, position, execution == latest.end() ? nullptr : execution->second);
  }
}

Json torvane_task_list_answer(Json items, size_t count) {
  return Json{{"success", true}, {"items", std::move(items)}, {"count", count}};
}

Json torvane_task_list_built(const AppStore& store, const TaskListFilter& filter) {
  Json items = Json::array();
  for_each_listed_task(store, filter,
                       [&](const TorvaneJobDefinitionRecord& definition, size_t,
                           const TorvaneJobExecutionRecord* latest) {
                         items.push_back(torvane_task_view(definition, latest));
                       });
  size_t count = items.size();
  return torvane_task_list_answer(std::move(items), count);
}

Result<Json> list_torvane_tasks(AppState& state, const Json& payload) {
  const TaskListFilter filter = task_list_filter(payload);
  TorvaneTaskViewCache& cache = torvane_task_view_cache(state);
  ZARVO_TRY_ASSIGN(Result<Json> answer, with_store(state, [&](const AppStore& store) {
                     return cache.kept.with(
                         [&](KeptTaskViews& kept) { return torvane_task_list_kept(store, filter, kept); });
                   }));
  return answer;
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
    return Json{
        {"success", true},
        {"definitions", {{"total", definitions.size()}, {"drafts", drafts}, {"active", active}}},
        {"executions",
         {{"total", executions.size()}, {"running", running}, {"failed", failed}, {"recent", std::move(recent)}}}};
  });
}

}  // namespace zarvo
