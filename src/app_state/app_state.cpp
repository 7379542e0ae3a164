// Building the application state, the store handle and the accessors.
#include "app_state/app_state.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <set>

#include "app_state/app_store.h"
#include "app_state/chat_runtime_state.h"
#include "app_state/diagnostics_metrics.h"
#include "app_state/session_rows.h"
#include "app_state/store_access.h"
#include "app_state/store_undo.h"
#include "events/approval_registry.h"

namespace zarvo {

namespace {
std::mutex g_handle_mutex;
std::shared_ptr<StoreCell> g_store_handle;
std::atomic<PrunedSessionFilesRemover> g_pruned_files_remover{nullptr};
}  // namespace

std::unique_ptr<AppState> make_app_state(std::filesystem::path store_path, std::unique_ptr<AppStore> store,
                                         std::filesystem::path workspace_root) {
  auto state = std::make_unique<AppState>();
  state->store_path = std::move(store_path);
  state->store = std::make_shared<StoreCell>(kStoreLockBroken, std::move(*store));
  publish_store_handle(state->store);
  (void)state->workspace_root_cache.with([&](std::filesystem::path& p) { p = std::move(workspace_root); });
  state->approval_runtime = make_approval_runtime();
  state->diagnostics = make_diagnostics_metrics();
  state->chat_runtime_state = make_chat_runtime_state();
  return state;
}

void publish_store_handle(std::shared_ptr<StoreCell> store) {
  std::lock_guard lock(g_handle_mutex);
  if (!g_store_handle) g_store_handle = std::move(store);
}

std::shared_ptr<StoreCell> published_store_handle() {
  std::lock_guard lock(g_handle_mutex);
  return g_store_handle;
}

bool visit_store(const AppState& state, const std::function<void(const AppStore&)>& read) {
  return state.store->with([&](AppStore& store) { read(store); }).ok();
}

bool edit_store_cell(StoreCell& cell, const std::function<void(AppStore&)>& edit) {
  return cell.with([&](AppStore& store) { edit(store); }).ok();
}

bool edit_store(AppState& state, const std::function<bool(AppStore&)>& edit) {
  struct Outcome {
    bool changed = false;
    std::vector<std::string> removed;
  };
  auto locked = state.store->with([&](AppStore& store) {
    Outcome outcome;
    outcome.changed = edit(store);
    if (outcome.changed) outcome.removed = prune_chat_sessions_over_limit(store);
    return outcome;
  });
  if (!locked.ok()) return false;
  if (locked->changed) {
    finish_pruned_sessions(state, locked->removed);
    schedule_store_persist(state);
  }
  return true;
}

Status saved_or_undone(AppState& state, const std::function<bool(AppStore&)>& undo) {
  Status saved = wait_for_store_saved(state, kTypedChangeSaveLimit);
  if (!saved.ok()) (void)edit_store(state, undo);
  return saved;
}

Result<Json> read_app_settings(const AppState& state) {
  return with_store(state, [](const AppStore& s) { return s.settings; });
}

Result<std::string> read_active_space_id(const AppState& state) {
  return with_store(state, [](const AppStore& s) { return s.active_space_id; });
}

Result<std::pair<Json, std::string>> read_settings_and_active_space(const AppState& state) {
  return with_store(state, [](const AppStore& s) { return std::make_pair(s.settings, s.active_space_id); });
}

Result<Json> change_app_settings(AppState& state,
                                 const std::function<Result<Json>(Json& settings, bool& changed)>& change) {
  auto outcome = change_store(state, [&](AppStore& s) {
    bool changed = true;
    Result<Json> r = change(s.settings, changed);
    if (!r.ok()) changed = false;
    return StoreChange<Result<Json>>{std::move(r), changed};
  });
  if (!outcome.ok()) return std::move(outcome).take_error();
  return std::move(outcome).value();
}

std::vector<std::string> prune_chat_sessions_over_limit(AppStore& store) {
  constexpr size_t kLimit = 10000;
  if (store.chat_sessions.size() <= kLimit) return {};
  // Newest first, the earlier in the store first among equal times; only the
  // few beyond the limit are put in order (a turn that starts the 10,001st
  // session pays for one pass over the sessions, not for sorting them).
  std::vector<const ChatSessionRecord*> order;
  order.reserve(store.chat_sessions.size());
  for (const auto& s : store.chat_sessions) order.push_back(&s);
  auto newer = [](const ChatSessionRecord* a, const ChatSessionRecord* b) {
    if (int c = a->updated_at.compare(b->updated_at); c != 0) return c > 0;
    return a < b;
  };
  auto beyond = order.begin() + static_cast<std::ptrdiff_t>(kLimit);
  std::nth_element(order.begin(), beyond, order.end(), newer);
  std::sort(beyond, order.end(), newer);
  std::set<std::string> removed_set;
  std::vector<std::string> removed;
  for (size_t i = kLimit; i < order.size(); ++i) {
    if (removed_set.insert(order[i]->id).second) removed.push_back(order[i]->id);
  }
  remove_session_records(store, removed);
  return removed;
}

void remove_session_records(AppStore& store, const std::vector<std::string>& session_ids) {
  if (session_ids.empty()) return;
  const std::set<std::string> ids(session_ids.begin(), session_ids.end());
  std::erase_if(store.chat_sessions, [&](const auto& s) { return ids.count(s.id) > 0; });
  erase_session_rows(store, ids);
  // Their index entries go with the next save.
  for (const auto& id : ids) mark_session_changed(store, id);
}

void install_pruned_session_files_remover(PrunedSessionFilesRemover remover) { g_pruned_files_remover = remover; }

void finish_pruned_sessions(AppState& state, const std::vector<std::string>& removed) {
  PrunedSessionFilesRemover remove_files = g_pruned_files_remover;
  for (const auto& id : removed) {
    if (remove_files) remove_files(state.store_path, id);
    remove_chat_runtime_entry(state, id);
  }
}

}  // namespace zarvo
