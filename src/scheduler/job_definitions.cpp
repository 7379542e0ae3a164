// Rebuilding the job definitions from the torvane tasks.
#include "scheduler/job_definitions.h"

#include <algorithm>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app_state/store_lists.h"
#include "json/json_optional.h"
#include "scheduler/definition_fingerprint.h"
#include "torvane/torvane_records.h"

namespace zarvo {

namespace {

constexpr const char* kTaskContractVersion = "task-contract/v1";
constexpr const char* kManualOwnerScope = "manual:torvane";

Json int_or_null(const std::optional<int64_t>& value) { return value ? Json(*value) : Json(nullptr); }

Json weekdays_or_null(const std::optional<std::vector<int64_t>>& days) {
  return days ? Json(*days) : Json(nullptr);
}

// What a task contributes to its definition, the same for both task kinds.
struct TaskSource {
  std::string source_kind;
  std::string id_word;
  std::string id;
  std::string name;
  bool enabled = false;
  std::string trigger_kind;
  std::string progression_kind;
  std::string action_type;
  Json task_members;
  // The members the fingerprint covers (a subset of the task members).
  std::vector<const char*> fingerprint_keys;
  std::optional<std::string> next_run_at;
  std::string created_at;
  std::string updated_at;
};

TaskSource scheduled_source(const TorvaneScheduledTaskRecord& task) {
  Json members = {{"prompt", task.prompt},
                  {"intervalMinutes", int_or_null(task.interval_minutes)},
                  {"time", text_or_null(task.time)},
                  {"weekdays", weekdays_or_null(task.weekdays)},
                  {"runAt", text_or_null(task.run_at)}};
  members["lastRunAt"] = text_or_null(task.last_run_at);
  members["lastResult"] = text_or_null(task.last_result);
  members["lastError"] = text_or_null(task.last_error);
  return TaskSource{"scheduled",
                    "scheduled",
                    task.id,
                    task.name,
                    task.enabled,
                    task.mode,
                    "single_run",
                    "torvane_prompt",
                    std::move(members),
                    {"prompt", "intervalMinutes", "time", "weekdays", "runAt"},
                    task.next_run_at,
                    task.created_at,
                    task.updated_at};
}

TaskSource long_cycle_source(const TorvaneLongCycleTaskRecord& task) {
  Json members = {{"objective", task.objective},
                  {"stepPrompt", task.step_prompt},
                  {"intervalMinutes", task.interval_minutes},
                  {"totalRounds", task.total_rounds}};
  members["completedRounds"] = task.completed_rounds;
  members["status"] = task.status;
  members["lastRunAt"] = text_or_null(task.last_run_at);
  members["lastResult"] = text_or_null(task.last_result);
  members["lastError"] = text_or_null(task.last_error);
  return TaskSource{"long_cycle",
                    "long-cycle",
                    task.id,
                    task.name,
                    task.enabled,
                    "interval",
                    "multi_round",
                    "long_cycle",
                    std::move(members),
                    {"objective", "stepPrompt", "intervalMinutes", "totalRounds"},
                    task.next_run_at,
                    task.created_at,
                    task.updated_at};
}

void keep_or_default(std::optional<std::string>& member, const char* fallback) {
  if (!member) member = fallback;
}

TorvaneJobDefinitionRecord definition_from(const TaskSource& source, const TorvaneJobDefinitionRecord* existing) {
  TorvaneJobDefinitionRecord d;
  if (existing) {
    d = *existing;
  } else {
    d.id = "jobdef-" + source.id_word + "-" + source.id;
    d.requires_confirmation = false;
  }
  Json payload = existing && d.payload.is_object() ? std::move(d.payload) : Json::object();
  for (const auto& [key, value] : source.task_members.items()) payload[key] = value;
  if (!payload.contains("actionType")) payload["actionType"] = source.action_type;
  if (!payload.contains("taskContractVersion")) payload["taskContractVersion"] = kTaskContractVersion;
  if (!payload.contains("policyDecision")) payload["policyDecision"] = "allow";

  d.source_kind = source.source_kind;
  d.source_task_id = source.id;
  d.kind = source.source_kind;
  d.title = source.name;
  d.enabled = source.enabled;
  d.owner_context_id.reset();
  d.runtime_mode = "torvane";
  d.trigger_kind = source.trigger_kind;
  d.progression_kind = source.progression_kind;
  d.payload = std::move(payload);
  d.next_due_at = source.next_run_at;
  if (!d.definition_fingerprint) {
    Json covered = Json::object();
    for (const char* key : source.fingerprint_keys) covered[key] = source.task_members[key];
    d.definition_fingerprint =
        compute_definition_fingerprint(source.source_kind, source.name, kManualOwnerScope, source.trigger_kind, covered);
  }
  keep_or_default(d.task_contract_version, kTaskContractVersion);
  keep_or_default(d.policy_signature, "legacy-ui-direct");
  keep_or_default(d.owner_scope, kManualOwnerScope);
  keep_or_default(d.created_by, "torvane-panel");
  keep_or_default(d.creator_mode, "ui-manual");
  keep_or_default(d.timezone, "local");
  keep_or_default(d.missed_run_policy, "single");
  d.created_at = source.created_at;
  d.updated_at = source.updated_at;
  return d;
}

// The first old definition of each source task, by "<source kind>\n<task id>".
using ExistingIndex = std::unordered_map<std::string, const TorvaneJobDefinitionRecord*>;

std::string source_key(const std::string& source_kind, const std::string& task_id) {
  return source_kind + "\n" + task_id;
}

ExistingIndex index_existing(const std::vector<TorvaneJobDefinitionRecord>& old) {
  ExistingIndex index;
  index.reserve(old.size());
  for (const auto& d : old)
    if (d.source_kind && d.source_task_id) index.emplace(source_key(*d.source_kind, *d.source_task_id), &d);
  return index;
}

const TorvaneJobDefinitionRecord* find_existing(const ExistingIndex& index, const std::string& source_kind,
                                                const std::string& task_id) {
  auto it = index.find(source_key(source_kind, task_id));
  return it == index.end() ? nullptr : it->second;
}

}  // namespace

void sync_job_definitions(AppStore& store) {
  auto& definitions = store_list<TorvaneJobDefinitionRecord>(store);
  const TorvaneStateRecord& torvane = store_torvane_state(store);
  std::vector<TorvaneJobDefinitionRecord> old = std::move(definitions);
  std::vector<TorvaneJobDefinitionRecord> rebuilt;
  rebuilt.reserve(old.size());
  ExistingIndex index = index_existing(old);
  for (const auto& d : old)
    if (!d.source_task_id) rebuilt.push_back(d);
  for (const auto& task : torvane.scheduled_tasks) {
    TaskSource source = scheduled_source(task);
    rebuilt.push_back(definition_from(source, find_existing(index, source.source_kind, task.id)));
  }
  for (const auto& task : torvane.long_cycle_tasks) {
    TaskSource source = long_cycle_source(task);
    rebuilt.push_back(definition_from(source, find_existing(index, source.source_kind, task.id)));
  }
  // Sorted by position, so the records themselves move once.
  std::vector<size_t> order(rebuilt.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return rebuilt[a].updated_at > rebuilt[b].updated_at; });
  definitions.clear();
  definitions.reserve(rebuilt.size());
  for (size_t i : order) definitions.push_back(std::move(rebuilt[i]));
}

void clear_cooldown_marker(TorvaneJobDefinitionRecord& definition) {
  if (definition.payload.is_object()) definition.payload.erase("cooldown");
}

}  // namespace zarvo
