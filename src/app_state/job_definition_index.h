// Where each torvane job definition stands in the store's list, by id and by
// the source task it mirrors, kept beside the list and never stored. The
// positions hold for one generation of the definitions (app_state/
// job_definition_generation.h) and one length and buffer of the list: a
// change through the plain `store_list` may have moved anything, so the next
// lookup counts them again from the list; a change of one definition in
// place through `job_definition_to_change`, and a rebuild that counts them
// itself (the definitions' sync), keep them. A position found is trusted
// only when the definition there still has the id (or source); otherwise
// they are counted again. A copy or a moved-from store starts without them.
// Lookups take the index's own lock, since a store snapshot may be read on
// several threads at once.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace zarvo {

struct AppStore;
struct TorvaneJobDefinitionRecord;

struct JobDefinitionIndex {
  std::unique_ptr<std::mutex> lock = std::make_unique<std::mutex>();
  // The definitions' generation, length and buffer the positions hold for
  // (generation 0: none).
  uint64_t valid_at = 0;
  size_t counted = 0;
  const void* buffer = nullptr;
  // A position as counted or last set, and how many of `shifts` it had
  // seen then (those after it still apply).
  struct Position {
    size_t at = 0;
    size_t shifts_seen = 0;
  };
  // The positions from `low` to `high` moved by `by` (one place), as a move
  // of another definition past them left them.
  struct Shift {
    size_t low = 0;
    size_t high = 0;
    std::ptrdiff_t by = 0;
  };
  // The first position of each id, and of each "<source kind>\n<task id>".
  std::unordered_map<std::string, Position> by_id;
  std::unordered_map<std::string, Position> by_source;
  // The moves since the positions were counted, in order; kept only while
  // no id and no source is held twice (`keys_unique`), so a move changes no
  // definition's being the first of its id.
  std::vector<Shift> shifts;
  bool keys_unique = false;
  // The generations of the torvane state and of the definitions that the
  // last sync left in step with each other (0: none), and the lengths and
  // buffers of the task lists and the definitions then: a list replaced or
  // grown without its accessor is seen by them.
  uint64_t synced_tasks = 0;
  uint64_t synced_definitions = 0;
  std::array<size_t, 3> synced_lengths{};
  std::array<const void*, 3> synced_buffers{};
  // The last sync found every task with a definition of its own and no
  // other definition naming a task.
  bool synced_one_per_task = false;
};

// The position of the first definition with this id, or none.
std::optional<size_t> job_definition_position(const AppStore& store, const std::string& id);
// The position of the first definition made from that task, or none.
std::optional<size_t> job_definition_source_position(const AppStore& store, std::string_view source_kind,
                                                     const std::string& task_id);

// The definition at `position`, for a change in place of anything but its
// id, source kind and source task; the definitions' generation moves on,
// the positions stay known, and the store writer is told which one changed
// (`store_element_to_change`).
TorvaneJobDefinitionRecord& job_definition_to_change(AppStore& store, size_t position);

// True when neither the tasks nor the definitions changed since the last
// `note_job_definitions_synced` of this store.
bool job_definitions_synced(const AppStore& store);
// The same, when that sync also found one definition of its own for every
// task and no other definition naming a task.
bool job_definitions_synced_one_per_task(const AppStore& store);
// The definitions are now in step with the tasks as they stand (and, when
// `one_per_task`, each task has its own definition and no other names one).
void note_job_definitions_synced(const AppStore& store, bool one_per_task = false);

// Moves the definition at `from` to `to` (its position once moved), telling
// the store writer of the erase and the insert; the positions of those it
// passes shift by one and stay known when they were (counted again when the
// list held an id or a source twice in that stretch).
void move_job_definition(AppStore& store, size_t from, size_t to);

// The caller has just laid the definitions out itself: their positions are
// counted again now, for the generation they have.
void index_job_definitions(const AppStore& store);

}  // namespace zarvo
