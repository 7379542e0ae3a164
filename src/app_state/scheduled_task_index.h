// Where each of the runner's scheduled tasks stands in its list, by id, kept
// beside the list and never stored (the store holds it as an UnsavedIndex: a
// copy or a moved-from store starts without it). The positions hold for one
// generation of the runner state and one length and buffer of the list. A
// change of one task through `store_scheduled_task_to_change` keeps them,
// noting the task's place: at a lookup each noted task whose id is no longer
// the one counted has them counted again. Any other changeable access to the
// runner state leaves them to be counted again at the next lookup. Its own
// lock guards it, since a store snapshot may be read on several threads at
// once.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "app_state/list_positions_mark.h"

namespace zarvo {

struct AppStore;

struct ScheduledTaskIndex {
  std::unique_ptr<std::mutex> lock = std::make_unique<std::mutex>();
  // The runner state's generation, the list's length and buffer the
  // positions hold for.
  ListPositionsMark mark;
  // Each task's id as counted, the first position of each id, and the ids
  // held more than once.
  std::vector<std::string> ids;
  std::unordered_map<std::string, size_t> first;
  std::unordered_set<std::string> doubled;
  // The places of the tasks changed one by one since the count.
  std::vector<size_t> told;
};

// The first scheduled task with this id, and whether it is the only one.
struct ScheduledTaskPosition {
  size_t at = 0;
  bool only = true;
};
std::optional<ScheduledTaskPosition> scheduled_task_position(const AppStore& store, const std::string& id);

// Called by `store_scheduled_task_to_change`, around the change: whether
// the positions held just before it, and (after it) the told place noted.
bool scheduled_task_index_holds(const AppStore& store);
void note_scheduled_task_told(const AppStore& store, bool held_before, size_t position);
// After a change of the runner state that left its scheduled tasks as they
// were: the positions that held just before still hold.
void note_scheduled_tasks_kept(const AppStore& store, bool held_before);

}  // namespace zarvo
