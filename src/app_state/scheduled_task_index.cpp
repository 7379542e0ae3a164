// The positions of the runner's scheduled tasks.
#include "app_state/scheduled_task_index.h"

#include "app_state/app_store.h"
#include "app_state/store_lists.h"

namespace zarvo {

namespace {

// Past this many told tasks the positions are counted again.
constexpr size_t kToldFollowedAtMost = 64;

const std::vector<TorvaneScheduledTaskRecord>& tasks_of(const AppStore& store) {
  return store_torvane_state(store).scheduled_tasks;
}

bool holds_for_list(const AppStore& store, const ScheduledTaskIndex& index) {
  return index.mark.holds(torvane_state_generation(store), tasks_of(store));
}

void mark_holding(const AppStore& store, ScheduledTaskIndex& index) {
  index.mark.mark(torvane_state_generation(store), tasks_of(store));
}

// The caller holds the index lock.
void count_positions(const AppStore& store, ScheduledTaskIndex& index) {
  const auto& tasks = tasks_of(store);
  index.ids.clear();
  index.first.clear();
  index.doubled.clear();
  index.told.clear();
  index.ids.reserve(tasks.size());
  index.first.reserve(tasks.size());
  for (size_t i = 0; i < tasks.size(); ++i) {
    index.ids.push_back(tasks[i].id);
    if (!index.first.emplace(tasks[i].id, i).second) index.doubled.insert(tasks[i].id);
  }
  mark_holding(store, index);
}

// True when every told task still has the id it was counted with.
bool told_ids_kept(const AppStore& store, const ScheduledTaskIndex& index) {
  const auto& tasks = tasks_of(store);
  for (size_t at : index.told)
    if (at >= tasks.size() || at >= index.ids.size() || tasks[at].id != index.ids[at]) return false;
  return true;
}

}  // namespace

std::optional<ScheduledTaskPosition> scheduled_task_position(const AppStore& store, const std::string& id) {
  ScheduledTaskIndex& index = store.scheduled_task_index.value;
  std::lock_guard guard(*index.lock);
  if (!holds_for_list(store, index) || !told_ids_kept(store, index)) count_positions(store, index);
  auto it = index.first.find(id);
  if (it == index.first.end()) return std::nullopt;
  return ScheduledTaskPosition{it->second, !index.doubled.count(id)};
}

bool scheduled_task_index_holds(const AppStore& store) {
  ScheduledTaskIndex& index = store.scheduled_task_index.value;
  std::lock_guard guard(*index.lock);
  return holds_for_list(store, index);
}

void note_scheduled_task_told(const AppStore& store, bool held_before, size_t position) {
  if (!held_before) return;
  ScheduledTaskIndex& index = store.scheduled_task_index.value;
  std::lock_guard guard(*index.lock);
  if (index.told.size() >= kToldFollowedAtMost) return;
  index.told.push_back(position);
  mark_holding(store, index);
}

void note_scheduled_tasks_kept(const AppStore& store, bool held_before) {
  if (!held_before) return;
  ScheduledTaskIndex& index = store.scheduled_task_index.value;
  std::lock_guard guard(*index.lock);
  mark_holding(store, index);
}

}  // namespace zarvo
