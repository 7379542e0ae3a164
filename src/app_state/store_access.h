// Reading and changing the store under the store lock.
//
// `with_store` copies what a reader needs out of the store; `change_store` is
// the one pattern by which the store changes: the change runs in memory under
// the lock, chat sessions over the limit are pruned in the same section, and
// after the lock is released the pruned sessions' runtime files and chat
// entries are removed and one save is scheduled.
#pragma once

#include <string>
#include <type_traits>
#include <utility>
#include <vector>

#include "app_state/app_state.h"
#include "app_state/app_store.h"
#include "app_state/store_save.h"

namespace zarvo {

// Ids of chat sessions beyond the newest 10,000 (by updatedAt as text),
// removed from the store with all their rows. The caller holds the store.
std::vector<std::string> prune_chat_sessions_over_limit(AppStore& store);

// After a prune, outside the store lock: runtime files and chat entries go.
void finish_pruned_sessions(AppState& state, const std::vector<std::string>& removed);

// Runs fn(const AppStore&) under the store lock and returns its result
// ("状态锁已损坏" when the lock is broken). Never schedules a save.
template <class Fn>
auto with_store(const AppState& state, Fn&& fn) -> Result<std::invoke_result_t<Fn, const AppStore&>> {
  using R = std::invoke_result_t<Fn, const AppStore&>;
  auto result = state.store->with([&](AppStore& store) -> R { return fn(static_cast<const AppStore&>(store)); });
  if (!result.ok()) return Error{kStoreLockBroken};
  return std::move(result).value();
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
  constexpr bool kReportsChange = !std::is_same_v<V, R>;
  struct Outcome {
    V value;
    bool changed;
    std::vector<std::string> removed;
  };
  auto locked = state.store->with([&](AppStore& store) -> Outcome {
    if constexpr (kReportsChange) {
      R r = fn(store);
      if (!r.changed) return Outcome{std::move(r.value), false, {}};
      auto removed = prune_chat_sessions_over_limit(store);
      return Outcome{std::move(r.value), true, std::move(removed)};
    } else {
      V v = fn(store);
      auto removed = prune_chat_sessions_over_limit(store);
      return Outcome{std::move(v), true, std::move(removed)};
    }
  });
  if (!locked.ok()) return Result<V>(Error{kStoreLockBroken});
  Outcome outcome = std::move(locked).value();
  if (outcome.changed) {
    finish_pruned_sessions(state, outcome.removed);
    schedule_store_persist(state);
  }
  return Result<V>(std::move(outcome.value));
}

}  // namespace zarvo
