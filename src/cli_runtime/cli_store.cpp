// Store lists of the runtime keep one record per id and stay sorted by id,
// so a lookup and a rewrite never depend on the order records arrived in.
#include "cli_runtime/cli_store.h"

#include <algorithm>
#include <atomic>
#include <utility>

#include "app_state/store_access.h"
#include "app_state/workspace.h"
#include "helpers/time_ids.h"

namespace zarvo {

namespace {

template <class R>
Result<std::optional<R>> find_by_id(const AppState& state, const std::string& id) {
  return with_store(state, [&](const AppStore& store) {
    const auto& list = store_list<R>(store);
    auto found = std::find_if(list.begin(), list.end(), [&](const R& r) { return r.id == id; });
    return found == list.end() ? std::optional<R>() : std::optional<R>(*found);
  });
}

template <class R>
bool id_less(const R& a, const R& b) {
  return a.id < b.id;
}

// The generation at which a CLI list was last seen in id order. No two
// moments of any stores share a generation, so one number per list serves
// every store, and a list that has not changed since is not looked over
// again.
template <class R>
std::atomic<uint64_t>& seen_in_id_order() {
  static std::atomic<uint64_t> generation{0};
  return generation;
}

template <class R>
bool in_id_order(const AppStore& store) {
  const uint64_t now = cli_list_generation<R>(store);
  if (seen_in_id_order<R>().load() == now) return true;
  const std::vector<R>& list = store_list<R>(store);
  if (!std::is_sorted(list.begin(), list.end(), id_less<R>)) return false;
  seen_in_id_order<R>().store(now);
  return true;
}

// The position of the first record with this id.
template <class R>
std::optional<size_t> cli_record_position(const AppStore& store, const std::string& id) {
  const std::vector<R>& list = store_list<R>(store);
  auto named = [&](const R& r) { return r.id == id; };
  typename std::vector<R>::const_iterator found;
  if (in_id_order<R>(store)) {
    found = std::partition_point(list.begin(), list.end(), [&](const R& r) { return r.id < id; });
    if (found != list.end() && !named(*found)) found = list.end();
  } else {
    found = std::find_if(list.begin(), list.end(), named);
  }
  if (found == list.end()) return std::nullopt;
  return static_cast<size_t>(found - list.begin());
}

}  // namespace

std::string new_cli_execution_id() { return make_id("cli-exec"); }
std::string new_cli_escalation_id() { return make_id("cli-escalation"); }

namespace {

// As put_cli_record_by_id, through the accounted changes: the store writer
// is told which record changed and turns only that one into text, however
// many are kept. A list out of id order is sorted through the plain accessor
// (the writer then compares the list once).
template <class R>
R& put_told_cli_record(AppStore& store, R record) {
  if (!in_id_order<R>(store)) {
    std::vector<R>& sorting = store_list<R>(store);
    std::stable_sort(sorting.begin(), sorting.end(), id_less<R>);
  }
  const std::vector<R>& list = store_list<R>(std::as_const(store));
  const auto at = std::lower_bound(list.begin(), list.end(), record, id_less<R>);
  const size_t position = static_cast<size_t>(at - list.begin());
  const bool added = at == list.end() || at->id != record.id;
  if (added) insert_into_store_list(store, position, std::move(record));
  R& put = store_element_to_change<R>(store, position);
  if (!added) put = std::move(record);
  // The record went where its id belongs: the list is still in id order.
  seen_in_id_order<R>().store(cli_list_generation<R>(store));
  return put;
}

}  // namespace

CliExecutionRecord& put_cli_execution(AppStore& store, CliExecutionRecord record) {
  return put_told_cli_record(store, std::move(record));
}

CliEnvironmentRecord& put_cli_environment(AppStore& store, CliEnvironmentRecord record) {
  return put_told_cli_record(store, std::move(record));
}

const CliEnvironmentRecord* find_cli_environment(const AppStore& store, const std::string& id) {
  auto at = cli_record_position<CliEnvironmentRecord>(store, id);
  return at ? &store_list<CliEnvironmentRecord>(store)[*at] : nullptr;
}

const CliExecutionRecord* find_cli_execution(const AppStore& store, const std::string& id) {
  auto at = cli_record_position<CliExecutionRecord>(store, id);
  return at ? &store_list<CliExecutionRecord>(store)[*at] : nullptr;
}

CliEscalationRequestRecord& put_cli_escalation(AppStore& store, CliEscalationRequestRecord record) {
  return put_cli_record_by_id(store_list<CliEscalationRequestRecord>(store), std::move(record));
}

Result<CliExecutionRecord> store_cli_execution(AppState& state, CliExecutionRecord record) {
  return change_store(state, [&](AppStore& store) { return put_cli_execution(store, std::move(record)); });
}

Result<CliEscalationRequestRecord> store_cli_escalation(AppState& state, CliEscalationRequestRecord record) {
  return change_store(state, [&](AppStore& store) { return put_cli_escalation(store, std::move(record)); });
}

Result<std::optional<CliExecutionRecord>> find_cli_execution(const AppState& state, const std::string& id) {
  return with_store(state, [&](const AppStore& store) {
    const CliExecutionRecord* found = find_cli_execution(store, id);
    return found ? std::optional<CliExecutionRecord>(*found) : std::nullopt;
  });
}

Result<std::optional<CliEscalationRequestRecord>> find_cli_escalation(const AppState& state, const std::string& id) {
  return find_by_id<CliEscalationRequestRecord>(state, id);
}

Result<std::optional<CliEnvironmentRecord>> find_cli_environment(const AppState& state, const std::string& id) {
  return with_store(state, [&](const AppStore& store) {
    const CliEnvironmentRecord* found = find_cli_environment(store, id);
    return found ? std::optional<CliEnvironmentRecord>(*found) : std::nullopt;
  });
}

Result<std::optional<CliEnvironmentRecord>> find_tool_environment(const AppState& state, const std::string& tool_id) {
  return with_store(state, [&](const AppStore& store) {
    for (const auto& record : store_list<CliEnvironmentRecord>(store)) {
      const auto& ids = record.installed_tool_ids;
      if (std::find(ids.begin(), ids.end(), tool_id) != ids.end()) return std::optional<CliEnvironmentRecord>(record);
    }
    return std::optional<CliEnvironmentRecord>();
  });
}

Result<std::vector<CliEnvironmentRecord>> list_cli_environments(const AppState& state) {
  return with_store(state, [](const AppStore& store) { return store_list<CliEnvironmentRecord>(store); });
}

Result<std::optional<CliEnvironmentRecord>> append_environment_tool(AppState& state, const std::string& environment_id,
                                                                    const std::string& tool_id) {
  return change_store(state, [&](AppStore& store) {
    std::optional<CliEnvironmentRecord> out;
    auto at = cli_record_position<CliEnvironmentRecord>(std::as_const(store), environment_id);
    if (!at) return out;
    // Only this environment is told to the store writer.
    CliEnvironmentRecord& env = store_element_to_change<CliEnvironmentRecord>(store, *at);
    auto& ids = env.installed_tool_ids;
    if (std::find(ids.begin(), ids.end(), tool_id) == ids.end()) ids.push_back(tool_id);
    std::sort(ids.begin(), ids.end());
    env.updated_at = now_millis();
    out = env;
    return out;
  });
}

Result<std::string> current_workspace_root(AppState& state) {
  ZARVO_TRY_ASSIGN(std::filesystem::path root, workspace_root(state));
  return root.string();
}

}  // namespace zarvo
