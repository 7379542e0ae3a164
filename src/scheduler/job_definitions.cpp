// Rebuilding the job definitions from the torvane tasks.
#include "scheduler/job_definitions.h"

#include <algorithm>
#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "app_state/job_definition_index.h"
#include "app_state/scheduled_task_index.h"
#include "app_state/store_lists.h"
#include "json/json_optional.h"
#include "records/torvane_records.h"
#include "scheduler/definition_fingerprint.h"

namespace zarvo {

namespace {

constexpr const char* kTaskContractVersion = "task-contract/v1";
constexpr const char* kManualOwnerScope = "manual:torvane";

Json int_or_null(const std::optional<int64_t>& value) { return value ? Json(*value) : Json(nullptr); }

Json weekdays_or_null(const std::optional<std::vector<int64_t>>& days) { return days ? Json(*days) : Json(nullptr); }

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
  std::optional<bool> started_by_local_program;
};

// The members both task kinds share, with the kind's own ones handed in.
template <class Task>
TaskSource task_source(const Task& task, const char* source_kind, const char* id_word, std::string trigger_kind,
                       const char* progression_kind, const char* action_type, Json members,
                       std::vector<const char*> fingerprint_keys) {
  members["lastRunAt"] = text_or_null(task.last_run_at);
  members["lastResult"] = text_or_null(task.last_result);
  members["lastError"] = text_or_null(task.last_error);
  return TaskSource{source_kind,
                    id_word,
                    task.id,
                    task.name,
                    task.enabled,
                    std::move(trigger_kind),
                    progression_kind,
                    action_type,
                    std::move(members),
                    std::move(fingerprint_keys),
                    task.next_run_at,
                    task.created_at,
                    task.updated_at,
                    task.started_by_local_program};
}

TaskSource scheduled_source(const TorvaneScheduledTaskRecord& task) {
  Json members = {{"prompt", task.prompt},
                  {"intervalMinutes", int_or_null(task.interval_minutes)},
                  {"time", text_or_null(task.time)},
                  {"weekdays", weekdays_or_null(task.weekdays)},
                  {"runAt", text_or_null(task.run_at)}};
  return task_source(task, "scheduled", "scheduled", task.mode, "single_run", "torvane_prompt", std::move(members),
                     {"prompt", "intervalMinutes", "time", "weekdays", "runAt"});
}

TaskSource long_cycle_source(const TorvaneLongCycleTaskRecord& task) {
  Json members = {{"objective", task.objective},
                  {"stepPrompt", task.step_prompt},
                  {"intervalMinutes", task.interval_minutes},
                  {"totalRounds", task.total_rounds},
                  {"completedRounds", task.completed_rounds},
                  {"status", task.status}};
  return task_source(task, "long_cycle", "long-cycle", "interval", "multi_round", "long_cycle", std::move(members),
                     {"objective", "stepPrompt", "intervalMinutes", "totalRounds"});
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
    d.definition_fingerprint = compute_definition_fingerprint(source.source_kind, source.name, kManualOwnerScope,
                                                              source.trigger_kind, covered);
  }
  keep_or_default(d.task_contract_version, kTaskContractVersion);
  keep_or_default(d.policy_signature, "legacy-ui-direct");
  keep_or_default(d.owner_scope, kManualOwnerScope);
  keep_or_default(d.created_by, "torvane-panel");
  keep_or_default(d.creator_mode, "ui-manual");
  keep_or_default(d.timezone, "local");
  keep_or_default(d.missed_run_policy, "single");
  // The task's mark, which only widens what the definition had.
  if (source.started_by_local_program == true) d.started_by_local_program = true;
  d.created_at = source.created_at;
  d.updated_at = source.updated_at;
  return d;
}

// The first old definition of each source task, by "<source kind>\n<task id>".
using ExistingIndex = std::unordered_map<std::string, const TorvaneJobDefinitionRecord*>;

std::string source_key(const std::string& source_kind, const std::string& task_id) {
  return source_kind + "\n" + task_id;
}

ExistingIndex index_existing(const BoxedList<TorvaneJobDefinitionRecord>& old) {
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

void rebuild_job_definitions(AppStore& store) {
  auto& definitions = store_list<TorvaneJobDefinitionRecord>(store);
  const TorvaneStateRecord& torvane = store_torvane_state(std::as_const(store));
  BoxedList<TorvaneJobDefinitionRecord> old = std::move(definitions);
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

namespace {

// Where each task's definition stands, scheduled tasks first, when every task
// has one of its own and no other definition names a task; none otherwise.
std::optional<std::vector<size_t>> task_definition_positions(const AppStore& store) {
  const auto& definitions = store_list<TorvaneJobDefinitionRecord>(store);
  const TorvaneStateRecord& torvane = store_torvane_state(store);
  const size_t tasks = torvane.scheduled_tasks.size() + torvane.long_cycle_tasks.size();
  size_t naming_a_task = 0;
  for (const auto& d : definitions) naming_a_task += d.source_task_id.has_value();
  if (naming_a_task != tasks) return std::nullopt;
  std::vector<size_t> positions;
  positions.reserve(tasks);
  std::vector<bool> taken(definitions.size(), false);
  auto add = [&](std::string_view kind, const std::string& id) {
    auto at = job_definition_source_position(store, kind, id);
    if (!at || taken[*at]) return false;
    taken[*at] = true;
    positions.push_back(*at);
    return true;
  };
  for (const auto& t : torvane.scheduled_tasks)
    if (!add("scheduled", t.id)) return std::nullopt;
  for (const auto& t : torvane.long_cycle_tasks)
    if (!add("long_cycle", t.id)) return std::nullopt;
  return positions;
}

// The payload members the tasks write, found in one walk over the payload
// (an object's lookups would each build their key).
enum PayloadKey : size_t {
  kActionType,
  kContractVersion,
  kPolicyDecision,
  kLastRunAt,
  kLastResult,
  kLastError,
  kPrompt,
  kIntervalMinutes,
  kTime,
  kWeekdays,
  kRunAt,
  kObjective,
  kStepPrompt,
  kTotalRounds,
  kCompletedRounds,
  kStatus,
  kPayloadKeyCount
};
constexpr std::array<std::string_view, kPayloadKeyCount> kPayloadKeys = {"actionType",
                                                                         "taskContractVersion",
                                                                         "policyDecision",
                                                                         "lastRunAt",
                                                                         "lastResult",
                                                                         "lastError",
                                                                         "prompt",
                                                                         "intervalMinutes",
                                                                         "time",
                                                                         "weekdays",
                                                                         "runAt",
                                                                         "objective",
                                                                         "stepPrompt",
                                                                         "totalRounds",
                                                                         "completedRounds",
                                                                         "status"};
using PayloadMembers = std::array<const Json*, kPayloadKeyCount>;

// The keys in the order an object walks them (byte order), each with its
// place in `PayloadMembers`.
struct SortedPayloadKeys {
  std::array<std::pair<std::string_view, size_t>, kPayloadKeyCount> keys{};
  SortedPayloadKeys() {
    for (size_t k = 0; k < kPayloadKeyCount; ++k) keys[k] = {kPayloadKeys[k], k};
    std::sort(keys.begin(), keys.end());
  }
};

PayloadMembers payload_members(const Json& payload) {
  static const SortedPayloadKeys sorted;
  PayloadMembers found{};
  // Both walks go in byte order of the keys, so one pass over each meets
  // every member asked for.
  size_t next = 0;
  for (auto it = payload.begin(); it != payload.end() && next < kPayloadKeyCount; ++it) {
    const std::string_view key = it.key();
    while (next < kPayloadKeyCount && sorted.keys[next].first < key) ++next;
    if (next < kPayloadKeyCount && sorted.keys[next].first == key) found[sorted.keys[next++].second] = &*it;
  }
  return found;
}

// Each test holds when the payload's member is what the task writes there,
// written the same way (a number as an integer).
bool same_text(const Json* v, const std::string& text) {
  return v && v->is_string() && v->get_ref<const std::string&>() == text;
}
bool same_text_or_null(const Json* v, const std::optional<std::string>& text) {
  return text ? same_text(v, *text) : v && v->is_null();
}
bool same_integer(const Json* v, int64_t value) { return v && v->is_number_integer() && *v == Json(value); }
bool same_integer_or_null(const Json* v, const std::optional<int64_t>& value) {
  return value ? same_integer(v, *value) : v && v->is_null();
}
bool same_days_or_null(const Json* v, const std::optional<std::vector<int64_t>>& days) {
  if (!days) return v && v->is_null();
  if (!v || !v->is_array() || v->size() != days->size()) return false;
  for (size_t i = 0; i < days->size(); ++i)
    if (!same_integer(&(*v)[i], (*days)[i])) return false;
  return true;
}

template <class Task>
bool common_in_step(const TorvaneJobDefinitionRecord& d, const Task& task, const char* kind,
                    const std::string& trigger_kind, const char* progression_kind, const PayloadMembers& p) {
  if (d.updated_at != task.updated_at || d.source_task_id != task.id || d.source_kind != kind || d.kind != kind ||
      d.title != task.name || d.enabled != task.enabled || d.owner_context_id || d.runtime_mode != "torvane" ||
      d.trigger_kind != trigger_kind || d.progression_kind != progression_kind || d.next_due_at != task.next_run_at ||
      d.created_at != task.created_at)
    return false;
  if (!d.definition_fingerprint || !d.task_contract_version || !d.policy_signature || !d.owner_scope || !d.created_by ||
      !d.creator_mode || !d.timezone || !d.missed_run_policy)
    return false;
  return p[kActionType] && p[kContractVersion] && p[kPolicyDecision] &&
         same_text_or_null(p[kLastRunAt], task.last_run_at) && same_text_or_null(p[kLastResult], task.last_result) &&
         same_text_or_null(p[kLastError], task.last_error);
}

// What `definition_from` would leave of the definition equals it.
bool in_step(const TorvaneJobDefinitionRecord& d, const TorvaneScheduledTaskRecord& task) {
  if (!d.payload.is_object()) return false;
  const PayloadMembers p = payload_members(d.payload);
  return common_in_step(d, task, "scheduled", task.mode, "single_run", p) && same_text(p[kPrompt], task.prompt) &&
         same_integer_or_null(p[kIntervalMinutes], task.interval_minutes) && same_text_or_null(p[kTime], task.time) &&
         same_days_or_null(p[kWeekdays], task.weekdays) && same_text_or_null(p[kRunAt], task.run_at);
}

bool in_step(const TorvaneJobDefinitionRecord& d, const TorvaneLongCycleTaskRecord& task) {
  static const std::string interval = "interval";
  if (!d.payload.is_object()) return false;
  const PayloadMembers p = payload_members(d.payload);
  return common_in_step(d, task, "long_cycle", interval, "multi_round", p) &&
         same_text(p[kObjective], task.objective) && same_text(p[kStepPrompt], task.step_prompt) &&
         same_integer(p[kIntervalMinutes], task.interval_minutes) && same_integer(p[kTotalRounds], task.total_rounds) &&
         same_integer(p[kCompletedRounds], task.completed_rounds) && same_text(p[kStatus], task.status);
}

// The place of each definition in the list a whole rebuild sorts: those made
// from no task first, in their order, then the scheduled tasks', then the
// long-cycle tasks', each in the tasks' order.
std::vector<std::pair<int, size_t>> rebuild_ranks(const AppStore& store, const std::vector<size_t>& positions) {
  const auto& definitions = store_list<TorvaneJobDefinitionRecord>(store);
  const size_t scheduled = store_torvane_state(store).scheduled_tasks.size();
  std::vector<std::pair<int, size_t>> ranks(definitions.size());
  for (size_t i = 0; i < definitions.size(); ++i) ranks[i] = {0, i};
  for (size_t k = 0; k < positions.size(); ++k)
    ranks[positions[k]] = k < scheduled ? std::pair<int, size_t>{1, k} : std::pair<int, size_t>{2, k - scheduled};
  return ranks;
}

// When `order` (positions in the sorted order) is the list's own order but
// for one element moved: where it stands and where it goes (its position in
// the sorted list).
std::optional<std::pair<size_t, size_t>> single_move(const std::vector<size_t>& order) {
  size_t first = 0;
  while (first < order.size() && order[first] == first) ++first;
  if (first == order.size()) return std::nullopt;
  size_t last = order.size() - 1;
  while (order[last] == last) --last;
  bool forward = order[last] == first;
  for (size_t k = first; forward && k < last; ++k) forward = order[k] == k + 1;
  if (forward) return std::pair<size_t, size_t>{first, last};
  bool backward = order[first] == last;
  for (size_t k = first + 1; backward && k <= last; ++k) backward = order[k] == k - 1;
  if (backward) return std::pair<size_t, size_t>{last, first};
  return std::nullopt;
}

}  // namespace

bool sync_job_definitions(AppStore& store) {
  const AppStore& seen = store;
  // Nothing could have moved them apart since the last sync.
  if (job_definitions_synced(seen)) return false;
  std::optional<std::vector<size_t>> positions = task_definition_positions(seen);
  if (!positions) {
    BoxedList<TorvaneJobDefinitionRecord> before = store_list<TorvaneJobDefinitionRecord>(seen);
    rebuild_job_definitions(store);
    index_job_definitions(store);
    note_job_definitions_synced(seen, task_definition_positions(seen).has_value());
    return before != store_list<TorvaneJobDefinitionRecord>(seen);
  }
  // Every task has its definition: only those out of step are made again.
  const TorvaneStateRecord& torvane = store_torvane_state(seen);
  const size_t scheduled = torvane.scheduled_tasks.size();
  bool changed = false;
  for (size_t k = 0; k < positions->size(); ++k) {
    const size_t at = (*positions)[k];
    const TorvaneJobDefinitionRecord& d = store_list<TorvaneJobDefinitionRecord>(seen)[at];
    if (k < scheduled) {
      const auto& task = torvane.scheduled_tasks[k];
      if (in_step(d, task)) continue;
      TorvaneJobDefinitionRecord made = definition_from(scheduled_source(task), &d);
      job_definition_to_change(store, at) = std::move(made);
    } else {
      const auto& task = torvane.long_cycle_tasks[k - scheduled];
      if (in_step(d, task)) continue;
      TorvaneJobDefinitionRecord made = definition_from(long_cycle_source(task), &d);
      job_definition_to_change(store, at) = std::move(made);
    }
    changed = true;
  }
  // The order a whole rebuild gives: newest `updatedAt` first, ties in the
  // rebuild's own order.
  const auto& definitions = store_list<TorvaneJobDefinitionRecord>(seen);
  const auto ranks = rebuild_ranks(seen, *positions);
  auto before = [&](size_t a, size_t b) {
    if (definitions[a].updated_at != definitions[b].updated_at)
      return definitions[a].updated_at > definitions[b].updated_at;
    return ranks[a] < ranks[b];
  };
  bool ordered = true;
  for (size_t i = 0; ordered && i + 1 < definitions.size(); ++i) ordered = before(i, i + 1);
  if (!ordered) {
    std::vector<size_t> order(definitions.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), before);
    // A run re-times one definition: it moves, and the store writer is told
    // where it went.
    if (auto move = single_move(order)) {
      move_job_definition(store, move->first, move->second);
      note_job_definitions_synced(seen, true);
      return true;
    }
    auto& list = store_list<TorvaneJobDefinitionRecord>(store);
    std::vector<TorvaneJobDefinitionRecord> sorted;
    sorted.reserve(list.size());
    for (size_t i : order) sorted.push_back(std::move(list[i]));
    list = std::move(sorted);
    index_job_definitions(store);
    changed = true;
  }
  note_job_definitions_synced(seen, true);
  return changed;
}

namespace {

// The position of the task of that kind and id, when it is the only one of
// its list with the id.
std::optional<size_t> only_task_position(const AppStore& store, std::string_view source_kind,
                                         const std::string& task_id) {
  const TorvaneStateRecord& torvane = store_torvane_state(store);
  auto only = [&](const auto& tasks) -> std::optional<size_t> {
    std::optional<size_t> found;
    for (size_t i = 0; i < tasks.size(); ++i) {
      if (tasks[i].id != task_id) continue;
      if (found) return std::nullopt;
      found = i;
    }
    return found;
  };
  if (source_kind == "scheduled") {
    auto found = scheduled_task_position(store, task_id);
    if (!found || !found->only) return std::nullopt;
    return found->at;
  }
  if (source_kind == "long_cycle") return only(torvane.long_cycle_tasks);
  return std::nullopt;
}

// A definition's place among those of equal `updatedAt` in the order a
// sync leaves: those made from no task first, then the scheduled tasks',
// then the long-cycle tasks', each in the tasks' order. None when its task
// is not the only one of its id.
std::optional<std::pair<int, size_t>> rebuild_rank(const AppStore& store, const TorvaneJobDefinitionRecord& d) {
  if (!d.source_task_id) return std::pair<int, size_t>{0, 0};
  const auto task_at = d.source_kind ? only_task_position(store, *d.source_kind, *d.source_task_id) : std::nullopt;
  if (!task_at) return std::nullopt;
  return std::pair<int, size_t>{*d.source_kind == "scheduled" ? 1 : 2, *task_at};
}

// Where the definition at `at` goes so that the list is in the order a sync
// leaves, when every other one already is: newest `updatedAt` first, and
// among equal ones by their place in the rebuild; none when it cannot tell
// (a neighbour of equal `updatedAt` whose task is not the only one of its id).
std::optional<size_t> place_of_one(const AppStore& store, size_t at) {
  const BoxedList<TorvaneJobDefinitionRecord>& definitions = store_list<TorvaneJobDefinitionRecord>(store);
  const std::string& when = definitions[at].updated_at;
  const auto own = rebuild_rank(store, definitions[at]);
  if (!own) return std::nullopt;
  bool known = true;
  // Whether another definition comes before it.
  auto before = [&](size_t i) {
    const TorvaneJobDefinitionRecord& d = definitions[i];
    if (d.updated_at != when) return d.updated_at > when;
    const auto rank = rebuild_rank(store, d);
    if (!rank) known = false;
    return rank && *rank < *own;
  };
  size_t low = 0, high = definitions.size() - 1;  // the others, as positions once it is taken out
  auto other = [&](size_t k) { return k < at ? k : k + 1; };
  while (low < high) {
    const size_t middle = low + (high - low) / 2;
    if (before(other(middle))) low = middle + 1;
    else high = middle;
  }
  if (!known) return std::nullopt;
  return low;
}

}  // namespace

bool sync_job_definition_of_task(AppStore& store, bool in_step_before, std::string_view source_kind,
                                 const std::string& task_id) {
  const AppStore& seen = store;
  if (!in_step_before) return sync_job_definitions(store);
  const TorvaneStateRecord& torvane = store_torvane_state(seen);
  const auto task_at = only_task_position(seen, source_kind, task_id);
  const auto at = job_definition_source_position(seen, source_kind, task_id);
  if (!task_at || !at) return sync_job_definitions(store);
  const TorvaneJobDefinitionRecord& d = store_list<TorvaneJobDefinitionRecord>(seen)[*at];
  bool changed = false;
  if (source_kind == "scheduled") {
    const auto& task = torvane.scheduled_tasks[*task_at];
    if (!in_step(d, task)) {
      TorvaneJobDefinitionRecord made = definition_from(scheduled_source(task), &d);
      job_definition_to_change(store, *at) = std::move(made);
      changed = true;
    }
  } else {
    const auto& task = torvane.long_cycle_tasks[*task_at];
    if (!in_step(d, task)) {
      TorvaneJobDefinitionRecord made = definition_from(long_cycle_source(task), &d);
      job_definition_to_change(store, *at) = std::move(made);
      changed = true;
    }
  }
  const auto place = place_of_one(seen, *at);
  if (!place) return sync_job_definitions(store) || changed;
  if (*place != *at) {
    move_job_definition(store, *at, *place);
    changed = true;
  }
  note_job_definitions_synced(seen, true);
  return changed;
}

void clear_cooldown_marker(TorvaneJobDefinitionRecord& definition) {
  if (definition.payload.is_object()) definition.payload.erase("cooldown");
}

}  // namespace zarvo
