// Environments by scope: the application's, the workspace's (the given root
// or the active one) and a runtime task's.
#include "commands/cli_runtime/cli_environment_channels.h"

#include <algorithm>
#include <optional>
#include <string>

#include "app_state/store_undo.h"

#include "cli_runtime/cli_record_values.h"
#include "cli_runtime/cli_requests.h"
#include "cli_runtime/cli_store.h"
#include "cli_runtime/environment_store.h"
#include "cli_runtime/host_shell_env.h"
#include "records/cli_records.h"
#include "commands/cli_runtime/cli_views.h"
#include "helpers/request_payload.h"
#include "helpers/text_basics.h"

namespace zarvo {

namespace {

std::optional<std::string> non_blank(const std::optional<std::string>& text) {
  if (!text || trim_view(*text).empty()) return std::nullopt;
  return trim_text(*text);
}

}  // namespace

Json environment_list_answer(const std::vector<CliEnvironmentRecord>& environments) {
  Json out = Json::array();
  for (const auto& environment : environments) out.push_back(cli_environment_record_to_value(environment));
  return present_status_words(std::move(out));
}

Result<Json> create_environment_channel(AppState& state, const Json& payload) {
  ZARVO_TRY_ASSIGN(CliCreateEnvironmentRequest request,
                   read_strict_payload<CliCreateEnvironmentRequest>(normalize_scope_words(payload)));
  std::optional<std::string> root;
  std::optional<std::string> task;
  switch (request.scope) {
    case CliEnvironmentScope::kAppGlobal: break;
    case CliEnvironmentScope::kWorkspaceLocal:
      root = non_blank(request.workspace_root);
      if (!root) {
        ZARVO_TRY_ASSIGN(std::string active, current_workspace_root(state));
        root = std::move(active);
      }
      break;
    case CliEnvironmentScope::kTaskEphemeral:
      task = non_blank(request.task_id);
      if (!task) return Error{"taskId is required for task-ephemeral environment"};
      break;
  }
  ZARVO_TRY_ASSIGN(CliEnvironmentDraft draft, draft_cli_environment(state, request.scope, root, task));
  std::optional<CliEnvironmentRecord> before;
  if (draft.stored) {
    ZARVO_TRY_ASSIGN(before, find_cli_environment(state, draft.record.id));
  }
  ZARVO_TRY_ASSIGN(CliEnvironmentRecord environment,
                   store_cli_environment_draft(state, std::move(draft), read_host_shell_env(state)));
  // A write that failed puts back what the store held, unless the record
  // changed again since.
  ZARVO_TRY_STATUS(saved_or_undone(state, [&](AppStore& store) {
    auto& environments = store_list<CliEnvironmentRecord>(store);
    auto it = std::find_if(environments.begin(), environments.end(),
                           [&](const CliEnvironmentRecord& e) { return e.id == environment.id; });
    if (it == environments.end() || !(*it == environment)) return false;
    if (before) *it = *before;
    else environments.erase(it);
    return true;
  }));
  return cli_environment_record_to_value(environment);
}

Result<Json> list_environments_channel(AppState& state, const Json&) {
  ZARVO_TRY_ASSIGN(std::vector<CliEnvironmentRecord> environments, list_cli_environments(state));
  return environment_list_answer(environments);
}

}  // namespace zarvo
