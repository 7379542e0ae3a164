// A change answered only once it is on the disk, and taken back out of the
// store when it never gets there.
#pragma once

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "app_state/store_save.h"
#include "core/result.h"

namespace zarvo {

struct AppState;
struct AppStore;

// Waits for every change made before the call to reach the disk, as
// `answer_once_saved` does (up to kTypedChangeSaveLimit); when the write
// failed, `undo` takes the caller's change back out of the store under the
// lock (answering whether it changed anything), so no later pass writes
// what was answered as failed. What others changed meanwhile is for `undo`
// to keep.
Status saved_or_undone(AppState& state, const std::function<bool(AppStore&)>& undo);

// `answer` once its change is on the disk; a failed answer at once; and when
// the write failed, the change taken back by `undo` and the save's failure
// answered instead (`saved_or_undone`).
template <class T>
Result<T> answer_saved_or_undone(AppState& state, Result<T> answer, const std::function<bool(AppStore&)>& undo) {
  if (!answer.ok()) return answer;
  ZARVO_TRY_STATUS(saved_or_undone(state, undo));
  return answer;
}

// The record of its list with this id, copied under the store lock; none
// when the list holds none (or the lock is broken).
template <class Record>
std::optional<Record> copy_held_record(const AppState& state, const std::string& id) {
  std::optional<Record> found;
  (void)visit_store(state, [&](const AppStore& store) {
    for (const Record& record : store_list<Record>(store))
      if (record.id == id) found = record;
  });
  return found;
}

// For a change that altered one record in place (`before` as it was): the
// record as the change left it is read at once, and when the write failed
// it goes back to `before`, unless it changed again since
// (`saved_or_undone`).
template <class Record>
Status saved_or_put_back(AppState& state, const std::optional<Record>& before) {
  if (!before) return wait_for_store_saved(state, kTypedChangeSaveLimit);
  std::optional<Record> after = copy_held_record<Record>(state, before->id);
  return saved_or_undone(state, [&](AppStore& store) {
    if (!after || *after == *before) return false;
    for (Record& record : store_list<Record>(store)) {
      if (record.id != before->id || !(record == *after)) continue;
      record = *before;
      return true;
    }
    return false;
  });
}

// Puts back what a change did to one list, from copies of the records it
// touched as they were before (`before`) and after it (`after`): a record
// it changed or added and nobody changed since goes back to how the change
// found it (or goes), a record it removed returns; whether anything moved.
// The caller holds the store.
template <class Record>
bool put_back_records(std::vector<Record>& list, const std::vector<Record>& before, const std::vector<Record>& after) {
  auto by_id = [](const std::vector<Record>& records, const std::string& id) -> const Record* {
    auto it = std::find_if(records.begin(), records.end(), [&](const Record& r) { return r.id == id; });
    return it == records.end() ? nullptr : &*it;
  };
  bool moved = false;
  for (const Record& left : after) {
    const Record* found = by_id(before, left.id);
    if (found && *found == left) continue;
    auto it = std::find_if(list.begin(), list.end(), [&](const Record& r) { return r.id == left.id; });
    if (it == list.end() || !(*it == left)) continue;
    if (found) *it = *found;
    else list.erase(it);
    moved = true;
  }
  for (const Record& was : before) {
    if (by_id(after, was.id) || by_id(list, was.id)) continue;
    list.push_back(was);
    moved = true;
  }
  return moved;
}

// Every record of a short list (the MCP servers, say), copied under the
// store lock; empty when the lock is broken.
template <class Record>
std::vector<Record> copy_held_list(const AppState& state) {
  std::vector<Record> copy;
  (void)visit_store(state, [&](const AppStore& store) { copy = store_list<Record>(store); });
  return copy;
}

// For a change to a short list (`before` its copy from just before the
// change): the list as the change left it is copied at once, and when the
// write failed what the change did is put back (`put_back_records`).
template <class Record>
Status saved_or_list_put_back(AppState& state, const std::vector<Record>& before) {
  std::vector<Record> after = copy_held_list<Record>(state);
  return saved_or_undone(state,
                         [&](AppStore& store) { return put_back_records(store_list<Record>(store), before, after); });
}

// The undo of a record made by the change: removes the records of its list
// with this id; whether one was there. The caller holds the store.
template <class Record>
bool erase_made_record(AppStore& store, const std::string& id) {
  return std::erase_if(store_list<Record>(store), [&](const Record& record) { return record.id == id; }) > 0;
}

}  // namespace zarvo
