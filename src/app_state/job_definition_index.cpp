// The positions of the job definitions and the mark of their last sync.
#include "app_state/job_definition_index.h"

#include <algorithm>

#include "app_state/app_store.h"
#include "app_state/store_lists.h"

namespace zarvo {

namespace {

std::string source_key(std::string_view source_kind, std::string_view task_id) {
  std::string key;
  key.reserve(source_kind.size() + task_id.size() + 1);
  key.append(source_kind).append(1, '\n').append(task_id);
  return key;
}

// Moves past which the positions are counted again rather than followed.
constexpr size_t kShiftsFollowedAtMost = 64;

// Where a noted position stands now, after the moves it has not seen.
size_t position_now(const JobDefinitionIndex& index, const JobDefinitionIndex::Position& noted) {
  size_t at = noted.at;
  for (size_t k = noted.shifts_seen; k < index.shifts.size(); ++k) {
    const JobDefinitionIndex::Shift& shift = index.shifts[k];
    if (at >= shift.low && at <= shift.high) at = static_cast<size_t>(static_cast<std::ptrdiff_t>(at) + shift.by);
  }
  return at;
}

// Counts the positions again from the list. The caller holds the index lock.
void count_positions(const AppStore& store, JobDefinitionIndex& index) {
  const auto& definitions = store.torvane_job_definitions;
  index.by_id.clear();
  index.by_source.clear();
  index.shifts.clear();
  index.by_id.reserve(definitions.size());
  index.by_source.reserve(definitions.size());
  bool unique = true;
  for (size_t i = 0; i < definitions.size(); ++i) {
    const TorvaneJobDefinitionRecord& d = definitions[i];
    unique &= index.by_id.emplace(d.id, JobDefinitionIndex::Position{i, 0}).second;
    if (d.source_kind && d.source_task_id)
      unique &=
          index.by_source.emplace(source_key(*d.source_kind, *d.source_task_id), JobDefinitionIndex::Position{i, 0})
              .second;
  }
  index.keys_unique = unique;
  index.valid_at = store.job_definition_generation.value();
  index.counted = definitions.size();
  index.buffer = definitions.data();
}

bool holds_for_list(const AppStore& store, const JobDefinitionIndex& index) {
  return index.valid_at == store.job_definition_generation.value() &&
         index.counted == store.torvane_job_definitions.size() && index.buffer == store.torvane_job_definitions.data();
}

// The position `find` gives in the index as it holds for the list now, when
// `fits` agrees with the definition there; counted again once otherwise.
// The caller holds the index lock.
template <class Find, class Fits>
std::optional<size_t> indexed_position(const AppStore& store, JobDefinitionIndex& index, Find find, Fits fits) {
  bool counted = false;
  if (!holds_for_list(store, index)) {
    count_positions(store, index);
    counted = true;
  }
  std::optional<size_t> at = find(index);
  if (!at || counted) return at;
  if (*at < store.torvane_job_definitions.size() && fits(store.torvane_job_definitions[*at])) return at;
  count_positions(store, index);
  return find(index);
}

}  // namespace

std::optional<size_t> job_definition_position(const AppStore& store, const std::string& id) {
  JobDefinitionIndex& index = store.job_definition_index.value;
  std::lock_guard guard(*index.lock);
  return indexed_position(
      store, index,
      [&](const JobDefinitionIndex& i) -> std::optional<size_t> {
        auto it = i.by_id.find(id);
        if (it == i.by_id.end()) return std::nullopt;
        return position_now(i, it->second);
      },
      [&](const TorvaneJobDefinitionRecord& d) { return d.id == id; });
}

std::optional<size_t> job_definition_source_position(const AppStore& store, std::string_view source_kind,
                                                     const std::string& task_id) {
  JobDefinitionIndex& index = store.job_definition_index.value;
  std::lock_guard guard(*index.lock);
  // The key is made in a buffer of the thread's, so a lookup allocates nothing.
  thread_local std::string key;
  key.assign(source_kind).append(1, '\n').append(task_id);
  return indexed_position(
      store, index,
      [&](const JobDefinitionIndex& i) -> std::optional<size_t> {
        auto it = i.by_source.find(key);
        if (it == i.by_source.end()) return std::nullopt;
        return position_now(i, it->second);
      },
      [&](const TorvaneJobDefinitionRecord& d) { return d.source_kind == source_kind && d.source_task_id == task_id; });
}

TorvaneJobDefinitionRecord& job_definition_to_change(AppStore& store, size_t position) {
  JobDefinitionIndex& index = store.job_definition_index.value;
  std::lock_guard guard(*index.lock);
  const bool known = holds_for_list(store, index);
  TorvaneJobDefinitionRecord& definition = store.torvane_job_definitions.at(position);
  // A told change: the store writer turns only this definition into text.
  store.job_definition_generation.note(ListChange{0, ListChangeKind::set, position});
  if (known) index.valid_at = store.job_definition_generation.value();
  return definition;
}

namespace {

std::array<size_t, 3> synced_list_lengths(const AppStore& store) {
  return {store.torvane_state.scheduled_tasks.size(), store.torvane_state.long_cycle_tasks.size(),
          store.torvane_job_definitions.size()};
}
std::array<const void*, 3> synced_list_buffers(const AppStore& store) {
  return {store.torvane_state.scheduled_tasks.data(), store.torvane_state.long_cycle_tasks.data(),
          store.torvane_job_definitions.data()};
}

}  // namespace

bool job_definitions_synced(const AppStore& store) {
  JobDefinitionIndex& index = store.job_definition_index.value;
  std::lock_guard guard(*index.lock);
  return index.synced_tasks != 0 && index.synced_tasks == store.torvane_state_generation.value() &&
         index.synced_definitions == store.job_definition_generation.value() &&
         index.synced_lengths == synced_list_lengths(store) && index.synced_buffers == synced_list_buffers(store);
}

bool job_definitions_synced_one_per_task(const AppStore& store) {
  if (!job_definitions_synced(store)) return false;
  JobDefinitionIndex& index = store.job_definition_index.value;
  std::lock_guard guard(*index.lock);
  return index.synced_one_per_task;
}

void note_job_definitions_synced(const AppStore& store, bool one_per_task) {
  JobDefinitionIndex& index = store.job_definition_index.value;
  std::lock_guard guard(*index.lock);
  index.synced_one_per_task = one_per_task;
  index.synced_tasks = store.torvane_state_generation.value();
  index.synced_definitions = store.job_definition_generation.value();
  index.synced_lengths = synced_list_lengths(store);
  index.synced_buffers = synced_list_buffers(store);
}

namespace {

// After a move from `from` to `to`, the position each definition of the
// stretch between had before it.
size_t position_before_move(size_t now, size_t from, size_t to) {
  if (now == to) return from;
  return from < to ? now + 1 : now - 1;
}

// Shifts the stretch's positions in the index; false when one of them was
// not the first of its id or source (the firsts may have changed places).
// The caller holds the index lock.
bool shift_positions(const AppStore& store, JobDefinitionIndex& index, size_t from, size_t to) {
  const auto& definitions = store.torvane_job_definitions;
  const size_t low = std::min(from, to), high = std::max(from, to);
  std::string key;
  for (size_t i = low; i <= high; ++i) {
    const TorvaneJobDefinitionRecord& d = definitions[i];
    const size_t before = position_before_move(i, from, to);
    auto by_id = index.by_id.find(d.id);
    if (by_id == index.by_id.end() || position_now(index, by_id->second) != before) return false;
    by_id->second = {i, index.shifts.size()};
    if (!d.source_kind || !d.source_task_id) continue;
    key.assign(*d.source_kind).append(1, '\n').append(*d.source_task_id);
    auto by_source = index.by_source.find(key);
    if (by_source == index.by_source.end() || position_now(index, by_source->second) != before) return false;
    by_source->second = {i, index.shifts.size()};
  }
  return true;
}

// With every id and source held once: the move noted as the shift of the
// positions it passed, and the moved one's own positions set; false,
// changing nothing, when the moved one is not where its positions say.
// The caller holds the index lock.
bool follow_move(const AppStore& store, JobDefinitionIndex& index, size_t from, size_t to) {
  const TorvaneJobDefinitionRecord& d = store.torvane_job_definitions[to];
  auto by_id = index.by_id.find(d.id);
  if (by_id == index.by_id.end() || position_now(index, by_id->second) != from) return false;
  auto by_source = index.by_source.end();
  if (d.source_kind && d.source_task_id) {
    by_source = index.by_source.find(source_key(*d.source_kind, *d.source_task_id));
    if (by_source == index.by_source.end() || position_now(index, by_source->second) != from) return false;
  }
  index.shifts.push_back(from < to ? JobDefinitionIndex::Shift{from + 1, to, -1}
                                   : JobDefinitionIndex::Shift{to, from - 1, 1});
  by_id->second = {to, index.shifts.size()};
  if (by_source != index.by_source.end()) by_source->second = {to, index.shifts.size()};
  return true;
}

}  // namespace

void move_job_definition(AppStore& store, size_t from, size_t to) {
  auto& definitions = store.torvane_job_definitions;
  if (from >= definitions.size() || to >= definitions.size() || from == to) return;
  JobDefinitionIndex& index = store.job_definition_index.value;
  bool known = false;
  {
    std::lock_guard guard(*index.lock);
    known = holds_for_list(store, index);
  }
  move_within_store_list<TorvaneJobDefinitionRecord>(store, from, to);
  std::lock_guard guard(*index.lock);
  // Each id and source held once: the move is followed (counted again now
  // and then, so a lookup follows few); else the positions it passed are
  // shifted one by one.
  const bool followed =
      known && index.keys_unique && index.shifts.size() < kShiftsFollowedAtMost && follow_move(store, index, from, to);
  if (!followed && (!known || index.keys_unique || !shift_positions(store, index, from, to))) {
    count_positions(store, index);
    return;
  }
  index.valid_at = store.job_definition_generation.value();
  index.counted = definitions.size();
  index.buffer = definitions.data();
}

void index_job_definitions(const AppStore& store) {
  JobDefinitionIndex& index = store.job_definition_index.value;
  std::lock_guard guard(*index.lock);
  count_positions(store, index);
}

}  // namespace zarvo
