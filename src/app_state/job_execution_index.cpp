// The positions of the job executions.
#include "app_state/job_execution_index.h"

#include "app_state/app_store.h"
#include "app_state/store_lists.h"

namespace zarvo {

namespace {

const std::vector<TorvaneJobExecutionRecord>& executions_of(const AppStore& store) {
  return store_list<TorvaneJobExecutionRecord>(store);
}

bool holds_for_list(const AppStore& store, const JobExecutionIndex& index) {
  return index.mark.holds(store.job_execution_generation.value(), executions_of(store));
}

void mark_holding(const AppStore& store, JobExecutionIndex& index) {
  index.mark.mark(store.job_execution_generation.value(), executions_of(store));
}

// Counts the positions again from the list. The caller holds the index lock.
void count_positions(const AppStore& store, JobExecutionIndex& index) {
  const auto& executions = executions_of(store);
  index.by_id.clear();
  index.by_definition.clear();
  index.by_id.reserve(executions.size());
  bool unique = true;
  for (size_t i = 0; i < executions.size(); ++i) {
    unique &= index.by_id.emplace(executions[i].id, i).second;
    index.by_definition[executions[i].definition_id].push_back(i);
  }
  index.ids_unique = unique;
  mark_holding(store, index);
}

// The index as it holds for the list now. The caller holds the index lock.
JobExecutionIndex& current(const AppStore& store, JobExecutionIndex& index) {
  if (!holds_for_list(store, index)) count_positions(store, index);
  return index;
}

std::optional<size_t> find_position(const JobExecutionIndex& index, const std::string& id) {
  auto it = index.by_id.find(id);
  if (it == index.by_id.end()) return std::nullopt;
  return it->second;
}

}  // namespace

std::optional<size_t> job_execution_position(const AppStore& store, const std::string& id) {
  JobExecutionIndex& index = store.job_execution_index.value;
  std::lock_guard guard(*index.lock);
  const bool counted = !holds_for_list(store, index);
  std::optional<size_t> at = find_position(current(store, index), id);
  if (!at || counted) return at;
  if (*at < executions_of(store).size() && executions_of(store)[*at].id == id) return at;
  count_positions(store, index);
  return find_position(index, id);
}

bool job_execution_ids_unique(const AppStore& store) {
  JobExecutionIndex& index = store.job_execution_index.value;
  std::lock_guard guard(*index.lock);
  return current(store, index).ids_unique;
}

std::vector<size_t> job_execution_positions_of(const AppStore& store, const std::string& definition_id) {
  JobExecutionIndex& index = store.job_execution_index.value;
  std::lock_guard guard(*index.lock);
  for (int pass = 0; pass < 2; ++pass) {
    const bool counted = !holds_for_list(store, index);
    auto it = current(store, index).by_definition.find(definition_id);
    if (it == index.by_definition.end()) return {};
    bool fits = true;
    for (size_t at : it->second)
      fits &= at < executions_of(store).size() && executions_of(store)[at].definition_id == definition_id;
    if (fits || counted) return it->second;
    count_positions(store, index);
  }
  return {};
}

bool job_execution_index_holds(const AppStore& store) {
  JobExecutionIndex& index = store.job_execution_index.value;
  std::lock_guard guard(*index.lock);
  return holds_for_list(store, index);
}

void note_job_execution_appended(const AppStore& store, bool held_before) {
  if (!held_before) return;
  JobExecutionIndex& index = store.job_execution_index.value;
  std::lock_guard guard(*index.lock);
  const auto& executions = executions_of(store);
  if (executions.empty()) return;
  const size_t at = executions.size() - 1;
  index.ids_unique &= index.by_id.emplace(executions[at].id, at).second;
  index.by_definition[executions[at].definition_id].push_back(at);
  mark_holding(store, index);
}

void note_job_execution_set(const AppStore& store, bool held_before) {
  if (!held_before) return;
  JobExecutionIndex& index = store.job_execution_index.value;
  std::lock_guard guard(*index.lock);
  mark_holding(store, index);
}

}  // namespace zarvo
