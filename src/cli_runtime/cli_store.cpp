// Store lists of the runtime keep one record per id and stay sorted by id,
// so a lookup and a rewrite never depend on the order records arrived in.
#include "cli_runtime/cli_store.h"

#include <algorithm>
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
  auto by_id = [](const R& a, const R& b) { return a.id < b.id; };
  const std::vector<R>& list = store_list<R>(std::as_const(store));
  if (!std::is_sorted(list.begin(), list.end(), by_id)) {
    std::vector<R>& sorting = store_list<R>(store);
    std::stable_sort(sorting.begin(), sorting.end(), by_id);
  }
  const auto at = std::lower_bound(list.begin(), list.end(), record, by_id);
  const size_t position = static_cast<size_t>(at - list.begin());
  if (at == list.end() || at->id != record.id) insert_into_store_list(store, position, std::move(record));
  else store_element_to_change<R>(store, position) = std::move(record);
  return store_element_to_change<R>(store, position);
}

// The position of the first environment with this id.
std::optional<size_t> environment_position(const AppStore& store, const std::string& id) {
  const std::vector<CliEnvironmentRecord>& list = store_list<CliEnvironmentRecord>(store);
  auto by_id = [](const CliEnvironmentRecord& a, const CliEnvironmentRecord& b) { return a.id < b.id; };
  auto named = [&](const CliEnvironmentRecord& r) { return r.id == id; };
  std::vector<CliEnvironmentRecord>::const_iterator found;
  if (std::is_sorted(list.begin(), list.end(), by_id)) {
    found = std::partition_point(list.begin(), list.end(), [&](const CliEnvironmentRecord& r) { return r.id < id; });
    if (found != list.end() && !named(*found)) found = list.end();
  } else {
    found = std::find_if(list.begin(), list.end(), named);
  }
  if (found == list.end()) return std::nullopt;
  return static_cast<size_t>(found - list.begin());
}

}  // namespace

CliExecutionRecord& put_cli_execution(AppStore& store, CliExecutionRecord record) {
  return put_told_cli_record(store, std::move(record));
}

CliEnvironmentRecord& put_cli_environment(AppStore& store, CliEnvironmentRecord record) {
  return put_told_cli_record(store, std::move(record));
}

const CliEnvironmentRecord* find_cli_environment(const AppStore& store, const std::string& id) {
  auto at = environment_position(store, id);
  return at ? &store_list<CliEnvironmentRecord>(store)[*at] : nullptr;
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
  return find_by_id<CliExecutionRecord>(state, id);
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
    auto at = environment_position(std::as_const(store), environment_id);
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
