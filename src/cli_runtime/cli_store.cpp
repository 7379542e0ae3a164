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

// As put_cli_record_by_id, through the accounted changes: the store writer
// is told which execution changed and turns only that one into text, however
// many are kept. A list out of id order is sorted through the plain accessor
// (the writer then compares the list once).
CliExecutionRecord& put_cli_execution(AppStore& store, CliExecutionRecord record) {
  auto by_id = [](const CliExecutionRecord& a, const CliExecutionRecord& b) { return a.id < b.id; };
  const std::vector<CliExecutionRecord>& list = store_list<CliExecutionRecord>(std::as_const(store));
  if (!std::is_sorted(list.begin(), list.end(), by_id)) {
    std::vector<CliExecutionRecord>& sorting = store_list<CliExecutionRecord>(store);
    std::stable_sort(sorting.begin(), sorting.end(), by_id);
  }
  const auto at = std::lower_bound(list.begin(), list.end(), record, by_id);
  const size_t position = static_cast<size_t>(at - list.begin());
  if (at == list.end() || at->id != record.id) insert_into_store_list(store, position, std::move(record));
  else store_element_to_change<CliExecutionRecord>(store, position) = std::move(record);
  return store_element_to_change<CliExecutionRecord>(store, position);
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
  return find_by_id<CliEnvironmentRecord>(state, id);
}

Result<std::vector<CliEnvironmentRecord>> list_cli_environments(const AppState& state) {
  return with_store(state, [](const AppStore& store) { return store_list<CliEnvironmentRecord>(store); });
}

Result<std::optional<CliEnvironmentRecord>> append_environment_tool(AppState& state, const std::string& environment_id,
                                                                    const std::string& tool_id) {
  return change_store(state, [&](AppStore& store) {
    std::optional<CliEnvironmentRecord> out;
    for (auto& env : store_list<CliEnvironmentRecord>(store)) {
      if (env.id != environment_id) continue;
      auto& ids = env.installed_tool_ids;
      if (std::find(ids.begin(), ids.end(), tool_id) == ids.end()) ids.push_back(tool_id);
      std::sort(ids.begin(), ids.end());
      env.updated_at = now_millis();
      out = env;
      break;
    }
    return out;
  });
}

Result<std::string> current_workspace_root(AppState& state) {
  ZARVO_TRY_ASSIGN(std::filesystem::path root, workspace_root(state));
  return root.string();
}

}  // namespace zarvo
