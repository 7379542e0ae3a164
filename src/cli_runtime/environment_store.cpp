// Environment records are found by scope and key under the store lock; the
// folders, the host shell read and the runtime lookups happen outside it.
#include "cli_runtime/environment_store.h"

#include <fcntl.h>

#include <algorithm>
#include <filesystem>

#include "app_state/store_access.h"
#include "app_state/workspace.h"
#include "cli_runtime/cli_store.h"
#include "cli_runtime/detector.h"
#include "core/paths.h"
#include "helpers/command_environment_paths.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"
#include "helpers/time_ids.h"
#include "helpers/file_hash.h"
#include "helpers/held_folder.h"
#include "helpers/owned_fd.h"

namespace zarvo {

namespace {

namespace fs = std::filesystem;

std::optional<std::string> trimmed(const std::optional<std::string>& text) {
  if (!text || trim_view(*text).empty()) return std::nullopt;
  return trim_text(*text);
}

const std::string* metadata_task_id(const CliEnvironmentRecord& record) {
  if (!record.metadata.is_object()) return nullptr;
  auto it = record.metadata.find("taskId");
  return it != record.metadata.end() && it->is_string() ? &it->get_ref<const std::string&>() : nullptr;
}

bool matches(const CliEnvironmentRecord& record, CliEnvironmentScope scope,
             const std::optional<std::string>& workspace_root, const std::optional<std::string>& task_id) {
  switch (scope) {
    case CliEnvironmentScope::kAppGlobal: return record.id == "cli-env-app-global";
    case CliEnvironmentScope::kWorkspaceLocal:
      return workspace_root && record.scope == scope && record.workspace_root &&
             paths_equal_normalized(*record.workspace_root, *workspace_root);
    case CliEnvironmentScope::kTaskEphemeral: {
      const std::string* stored = metadata_task_id(record);
      return task_id && record.scope == scope && stored && *stored == *task_id;
    }
  }
  return false;
}

// The scope's stored environment: the one under the scope's own id when it
// is the scope's, else the first of the scope (a record from elsewhere under
// another id).
Result<std::optional<CliEnvironmentRecord>> find_existing_environment(AppState& state, const std::string& id,
                                                                      CliEnvironmentScope scope,
                                                                      const std::optional<std::string>& workspace_root,
                                                                      const std::optional<std::string>& task_id) {
  return with_store(state, [&](const AppStore& store) {
    const CliEnvironmentRecord* own = find_cli_environment(store, id);
    if (own && matches(*own, scope, workspace_root, task_id)) return std::optional<CliEnvironmentRecord>(*own);
    for (const auto& record : store_list<CliEnvironmentRecord>(store))
      if (matches(record, scope, workspace_root, task_id)) return std::optional<CliEnvironmentRecord>(record);
    return std::optional<CliEnvironmentRecord>();
  });
}

Result<CliEnvironmentRecord> store_cli_environment(AppState& state, CliEnvironmentRecord record) {
  return change_store(state, [&](AppStore& store) { return put_cli_environment(store, std::move(record)); });
}

// Whether any stored environment is of the whole application's scope.
Result<bool> any_app_global_environment(AppState& state) {
  return with_store(state, [](const AppStore& store) {
    const auto& list = store_list<CliEnvironmentRecord>(store);
    return std::any_of(list.begin(), list.end(), [](const CliEnvironmentRecord& record) {
      return record.scope == CliEnvironmentScope::kAppGlobal;
    });
  });
}

}  // namespace

std::vector<std::string> environment_path_entries(const std::string& root) {
  std::vector<std::string> out;
  push_unique_text(out, (fs::path(root) / "bin").string());
  push_unique_text(out, (fs::path(root) / "node_modules" / ".bin").string());
  return out;
}

CliRuntimeInventory detect_runtime_inventory(const CliVariables& vars) {
  CliRuntimeInventory inventory;
  inventory.node = lookup_command("node", vars, nullptr).resolved_path;
  inventory.python = lookup_command("python3", vars, nullptr).resolved_path;
  inventory.uv = lookup_command("uv", vars, nullptr).resolved_path;
  inventory.pnpm = lookup_command("pnpm", vars, nullptr).resolved_path;
  inventory.cargo = lookup_command("cargo", vars, nullptr).resolved_path;
  inventory.go = lookup_command("go", vars, nullptr).resolved_path;
  return inventory;
}

namespace {

// The folder holding the environments made in the data folder, by its name
// (no run writes the folder holding it), and opened with no link followed;
// the environment's folder `inner`, its bin and node_modules/.bin made
// beneath it (0700), no link followed on any part. The agent's commands
// write every environment (a confined server, the whole folder of them): a
// link they left in place of an environment's root refuses the environment,
// one in place of its bin stays as it is, and nothing is made where either
// leads.
Status make_environment_folders(const fs::path& environments, const fs::path& inner) {
  ZARVO_TRY_STATUS(create_private_dirs(environments));
  OwnedFd opened(::open(environments.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  if (opened.fd < 0) return Error{errno_error_text(errno) + ": " + environments.string()};
  const HeldFolder all = HeldFolder::adopt(std::move(opened), environments);
  ZARVO_TRY_STATUS(all.make_folders(inner, 0700));
  ZARVO_TRY_ASSIGN(const HeldFolder held, all.folder(inner));
  for (const char* bin : {"bin", "node_modules/.bin"}) {
    Status made = held.make_folders(bin, 0700);
    if (!made.ok() && made.error_kind() != ErrorKind::Refused) return made;
  }
  return ok_status();
}

}  // namespace

Result<CliEnvironmentDraft> draft_cli_environment(AppState& state, CliEnvironmentScope scope,
                                                  const std::optional<std::string>& workspace_root,
                                                  const std::optional<std::string>& task_id) {
  const fs::path runtime_dir = app_data_dir() / "cli-runtime";
  ZARVO_TRY_STATUS(create_private_dirs(runtime_dir));
  const fs::path environments = cli_environments_dir();
  CliEnvironmentRecord record;
  record.scope = scope;
  fs::path folder;
  Json keys;
  switch (scope) {
    case CliEnvironmentScope::kAppGlobal:
      record.id = "cli-env-app-global";
      folder = environments / "app-global";
      keys = Json{{"scopeKey", "app-global"}};
      break;
    case CliEnvironmentScope::kWorkspaceLocal: {
      if (!workspace_root) return make_error("workspace-local environment requires workspace_root");
      const std::string hash = sha256_text_hex(*workspace_root).substr(0, 16);
      record.id = "cli-env-workspace-" + hash;
      record.workspace_root = *workspace_root;
      folder = environments / "workspace" / hash;
      keys = Json{{"scopeKey", "workspace-local"}, {"workspaceHash", hash}};
      break;
    }
    case CliEnvironmentScope::kTaskEphemeral: {
      if (!task_id) return make_error("task-ephemeral environment requires task_id");
      const std::string slug = path_to_slug(*task_id);
      record.id = "cli-env-task-" + slug;
      folder = environments / "ephemeral" / slug;
      keys = Json{{"scopeKey", "task-ephemeral"}, {"taskId", *task_id}};
      break;
    }
  }
  ZARVO_TRY_ASSIGN(std::optional<CliEnvironmentRecord> existing,
                   find_existing_environment(state, record.id, scope, workspace_root, task_id));
  ZARVO_TRY_STATUS(make_environment_folders(environments, folder.lexically_relative(environments)));
  record.root_path = folder.string();
  record.path_entries = environment_path_entries(record.root_path);
  record.created_at = existing ? existing->created_at : now_millis();
  if (existing) {
    record.installed_tool_ids = existing->installed_tool_ids;
    record.runtimes = existing->runtimes;
    record.updated_at = existing->updated_at;
  }
  record.metadata = existing && existing->metadata.is_object() ? existing->metadata : Json::object();
  for (auto& [key, value] : keys.items()) record.metadata[key] = value;
  return CliEnvironmentDraft{std::move(record), existing.has_value()};
}

Result<CliEnvironmentRecord> store_cli_environment_draft(AppState& state, CliEnvironmentDraft draft,
                                                         const HostShellEnvSnapshot& host) {
  CliEnvironmentRecord record = std::move(draft.record);
  record.updated_at = now_millis();
  record.runtimes = detect_runtime_inventory(environment_process_vars(host.vars, record, nullptr));
  return store_cli_environment(state, std::move(record));
}

Result<CliEnvironmentRecord> ensure_cli_environment(AppState& state, CliEnvironmentScope scope,
                                                    const std::optional<std::string>& workspace_root,
                                                    const std::optional<std::string>& task_id,
                                                    const HostShellEnvSnapshot* given_host) {
  ZARVO_TRY_ASSIGN(CliEnvironmentDraft draft, draft_cli_environment(state, scope, workspace_root, task_id));
  const HostShellEnvSnapshot own_host = given_host ? HostShellEnvSnapshot{} : read_host_shell_env(state);
  return store_cli_environment_draft(state, std::move(draft), given_host ? *given_host : own_host);
}

Result<CliEnvironmentPlan> plan_tool_environment(AppState& state, const CliEnvironmentQuery& query) {
  // The environments are looked up where they are kept, never copied whole.
  if (auto id = trimmed(query.environment_id)) {
    ZARVO_TRY_ASSIGN(std::optional<CliEnvironmentRecord> found, find_cli_environment(state, *id));
    if (!found) return make_error("cli environment not found: " + *id);
    return CliEnvironmentPlan{{std::move(*found), "explicit environment id: " + *id, true}, std::nullopt};
  }
  if (auto tool = trimmed(query.tool_id)) {
    ZARVO_TRY_ASSIGN(std::optional<CliEnvironmentRecord> found, find_tool_environment(state, *tool));
    if (found)
      return CliEnvironmentPlan{{std::move(*found), "reused existing environment for tool: " + *tool, true},
                                std::nullopt};
  }
  const auto task = trimmed(query.task_id);
  const auto root = trimmed(query.workspace_root);
  CliEnvironmentScope scope = CliEnvironmentScope::kAppGlobal;
  if (query.scope) scope = *query.scope;
  else if (query.isolate && task) scope = CliEnvironmentScope::kTaskEphemeral;
  else if (root) scope = CliEnvironmentScope::kWorkspaceLocal;
  auto planned = [](CliEnvironmentDraft draft, std::string note, bool reused) {
    CliEnvironmentRecord record = draft.record;
    return CliEnvironmentPlan{{std::move(record), std::move(note), reused}, std::move(draft)};
  };
  switch (scope) {
    case CliEnvironmentScope::kTaskEphemeral: {
      if (!task) return make_error("task-ephemeral environment requires taskId");
      ZARVO_TRY_ASSIGN(CliEnvironmentDraft draft, draft_cli_environment(state, scope, std::nullopt, task));
      const bool reused = draft.stored;
      return planned(std::move(draft), "resolved isolated task environment for " + *task, reused);
    }
    case CliEnvironmentScope::kWorkspaceLocal: {
      std::string chosen;
      if (root) {
        chosen = *root;
      } else {
        ZARVO_TRY_ASSIGN(chosen, current_workspace_root(state));
      }
      ZARVO_TRY_ASSIGN(CliEnvironmentDraft draft, draft_cli_environment(state, scope, chosen, std::nullopt));
      const bool reused = draft.stored;
      return planned(std::move(draft), "resolved workspace-local environment for " + chosen, reused);
    }
    case CliEnvironmentScope::kAppGlobal: {
      ZARVO_TRY_ASSIGN(bool reused, any_app_global_environment(state));
      ZARVO_TRY_ASSIGN(CliEnvironmentDraft draft, draft_cli_environment(state, scope, std::nullopt, std::nullopt));
      return planned(std::move(draft), "defaulted to app-global environment", reused);
    }
  }
  return make_error("unknown cli environment scope");
}

Result<CliEnvironmentResolution> finish_tool_environment(AppState& state, CliEnvironmentPlan plan,
                                                         const HostShellEnvSnapshot& host) {
  if (!plan.draft) return std::move(plan.resolution);
  ZARVO_TRY_ASSIGN(plan.resolution.environment, store_cli_environment_draft(state, std::move(*plan.draft), host));
  return std::move(plan.resolution);
}

Result<CliEnvironmentResolution> resolve_tool_environment(AppState& state, const CliEnvironmentQuery& query) {
  ZARVO_TRY_ASSIGN(CliEnvironmentPlan plan, plan_tool_environment(state, query));
  if (!plan.draft) return std::move(plan.resolution);
  const HostShellEnvSnapshot own_host = query.host ? HostShellEnvSnapshot{} : read_host_shell_env(state);
  return finish_tool_environment(state, std::move(plan), query.host ? *query.host : own_host);
}

Result<std::optional<CliEnvironmentRecord>> add_environment_tool(AppState& state, const std::string& environment_id,
                                                                 const std::string& tool_id) {
  const std::string tool = trim_text(tool_id);
  if (tool.empty()) return std::optional<CliEnvironmentRecord>();
  return append_environment_tool(state, environment_id, tool);
}

}  // namespace zarvo
