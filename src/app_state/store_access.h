// Reading and changing the store under the store lock.
//
// `with_store` copies what a reader needs out of the store; `change_store` is
// the one pattern by which the store changes: the change runs in memory under
// the lock, chat sessions over the limit are pruned in the same section, and
// after the lock is released the pruned sessions' runtime files and chat
// entries are removed and one save is scheduled.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "app_state/app_state.h"
#include "app_state/session_record_marks.h"
#include "app_state/store_lists.h"
#include "app_state/store_save.h"

namespace zarvo {

// Removes the sessions with these ids and every row naming them (messages,
// context records, transcript records, checkpoints, tool results); the rest
// keep their order. The caller holds the store; no file is touched.
void remove_session_records(AppStore& store, const std::vector<std::string>& session_ids);

// Ids of chat sessions beyond the newest 10,000 (by updatedAt as text),
// removed from the store with all their rows. The caller holds the store.
std::vector<std::string> prune_chat_sessions_over_limit(AppStore& store);

// After a prune, outside the store lock: runtime files and chat entries go.
void finish_pruned_sessions(AppState& state, const std::vector<std::string>& removed);

// Removes a pruned session's runtime files (its bundle and transcript). The
// session folder that writes them sits above the store, so start-up installs
// the remover; until then (and in tests that install none) a prune leaves
// those files.
using PrunedSessionFilesRemover = void (*)(const std::filesystem::path& store_path, const std::string& session_id);

// Replaces the process-wide remover (nullptr leaves the files).
void install_pruned_session_files_remover(PrunedSessionFilesRemover remover);

// Runs `read` under the store lock; false when the lock is broken.
bool visit_store(const AppState& state, const std::function<void(const AppStore&)>& read);

// Runs `edit` under the lock of a store cell (such as the published handle);
// nothing is pruned or saved. False when the lock is broken.
bool edit_store_cell(StoreCell& cell, const std::function<void(AppStore&)>& edit);

// Runs `edit` under the store lock. When it answers true (the store changed),
// sessions over the limit are pruned in the same section, and after the lock
// is released their files go and one save is scheduled. False when the lock
// is broken.
bool edit_store(AppState& state, const std::function<bool(AppStore&)>& edit);

// Runs fn(const AppStore&) under the store lock and returns its result
// ("状态锁已损坏" when the lock is broken). Never schedules a save.
template <class Fn>
auto with_store(const AppState& state, Fn&& fn) -> Result<std::invoke_result_t<Fn, const AppStore&>> {
  using R = std::invoke_result_t<Fn, const AppStore&>;
  std::optional<R> out;
  if (!visit_store(state, [&](const AppStore& store) { out.emplace(fn(store)); })) return Error{kStoreLockBroken};
  return std::move(*out);
}

// A change that tells whether it changed anything.
template <class T>
struct StoreChange {
  T value;
  bool changed = true;
};

template <class R>
struct ChangeValue {
  using type = R;
};
template <class T>
struct ChangeValue<StoreChange<T>> {
  using type = T;
};

// The store-change pattern. fn(AppStore&) returns either a plain value (the
// store is taken as changed) or a StoreChange<T> whose `changed` false skips
// the prune and the save.
template <class Fn>
auto change_store(AppState& state, Fn&& fn) {
  using R = std::invoke_result_t<Fn, AppStore&>;
  using V = typename ChangeValue<R>::type;
  std::optional<V> out;
  bool locked = edit_store(state, [&](AppStore& store) -> bool {
    if constexpr (!std::is_same_v<V, R>) {
      R r = fn(store);
      out.emplace(std::move(r.value));
      return r.changed;
    } else {
      out.emplace(fn(store));
      return true;
    }
  });
  if (!locked) return Result<V>(Error{kStoreLockBroken});
  return Result<V>(std::move(*out));
}

}  // namespace zarvo
