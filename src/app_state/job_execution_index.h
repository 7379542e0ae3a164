// Where each torvane job execution stands in the store's list, by id and by
// the definition it runs, kept beside the list and never stored (the store
// holds it as an UnsavedIndex: a copy or a moved-from store starts without
// it). The positions hold for one generation of the executions and one
// length and buffer of the list. An append and a change in place through the
// accounted changes of app_state/store_lists.h keep them (a change in place
// never changes an execution's id or its definition); any other change
// (an erase, an insert, the plain `store_list`) leaves them to be counted
// again from the list at the next lookup. A position found is trusted only
// when the execution there still has the id (or definition); otherwise they
// are counted again. Its own lock guards it, since a store snapshot may be
// read on several threads at once.
#pragma once

#include <cstddef>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "app_state/list_positions_mark.h"

namespace zarvo {

struct AppStore;
struct TorvaneJobExecutionRecord;

struct JobExecutionIndex {
  std::unique_ptr<std::mutex> lock = std::make_unique<std::mutex>();
  // The executions' generation, length and buffer the positions hold for.
  ListPositionsMark mark;
  // The first position of each id, and every position of each definition
  // id in list order.
  std::unordered_map<std::string, size_t> by_id;
  std::unordered_map<std::string, std::vector<size_t>> by_definition;
  // No id is held twice.
  bool ids_unique = true;
};

// The position of the first execution with this id, or none.
std::optional<size_t> job_execution_position(const AppStore& store, const std::string& id);
// True when no two executions share an id.
bool job_execution_ids_unique(const AppStore& store);
// The positions of the executions of that definition, in list order.
std::vector<size_t> job_execution_positions_of(const AppStore& store, const std::string& definition_id);

// Called by the executions' accounted changes, around the change: whether
// the positions held just before it, and (after it) the positions brought
// up to the list as it stands.
bool job_execution_index_holds(const AppStore& store);
void note_job_execution_appended(const AppStore& store, bool held_before);
void note_job_execution_set(const AppStore& store, bool held_before);

}  // namespace zarvo
