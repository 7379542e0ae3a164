// The sandbox policy is both the record stored with a run and what its
// launch is confined to: the read list (the environment, the cwd and, in
// host-compatible mode, the program's own folders) and the write list (the
// environment, the cwd and the paths the user granted); the app's own data
// in the workspace stays read-only under all of them.
#include "cli_runtime/sandbox.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "app_state/folder_link_trust.h"
#include "app_state/settings_keys.h"
#include "app_state/store_access.h"
#include "app_state/workspace.h"
#include "cli_runtime/cli_record_values.h"
#include "cli_runtime/policy.h"
#include "cli_runtime/sandbox_read_paths.h"
#include "core/paths.h"
#include "helpers/text_basics.h"

namespace zarvo {

namespace {

namespace fs = std::filesystem;

constexpr size_t kPieceChars = 500;

void sort_unique(std::vector<std::string>& list) {
  std::sort(list.begin(), list.end());
  list.erase(std::unique(list.begin(), list.end()), list.end());
}

Status empty_file(const std::string& path) {
  std::error_code ec;
  fs::create_directories(fs::path(path).parent_path(), ec);
  if (ec) return make_error(io_error_text(ec));
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return make_error(errno_error_text(errno));
  (void)::fchmod(fd, 0600);
  ::close(fd);
  return ok_status();
}

}  // namespace

CliExecutionMode cli_execution_mode_from_setting(const Json& value) {
  if (!value.is_string()) return CliExecutionMode::kHostCompatible;
  const std::string text = trim_text(value.get_ref<const std::string&>());
  if (text == "managed") return CliExecutionMode::kManaged;
  if (text == "unrestricted") return CliExecutionMode::kUnrestricted;
  return CliExecutionMode::kHostCompatible;
}

Result<CliExecutionMode> cli_execution_mode_setting(const AppState& state) {
  return with_store(state, [](const AppStore& store) {
    const Json& settings = store_settings(store);
    auto it = settings.is_object() ? settings.find(settings_key::kCliRuntimeExecutionMode) : settings.end();
    return cli_execution_mode_from_setting(settings.is_object() && it != settings.end() ? *it : Json());
  });
}

CliSandboxPolicy build_sandbox_policy(const CliExecuteRequest& request, const CliEnvironmentRecord& environment,
                                      const std::string& cwd, const CliVariables& env,
                                      const CliPermissionGrantSet& grants) {
  CliSandboxPolicy policy;
  policy.mode = request.execution_mode.value_or(CliExecutionMode::kHostCompatible);
  policy.allow_network = grants.network || std::any_of(request.argv.begin(), request.argv.end(), looks_like_http_url);
  policy.allow_read_paths = {environment.root_path};
  push_unique_text(policy.allow_read_paths, cwd);
  for (const std::string& path : request.app_read_paths) push_unique_text(policy.allow_read_paths, path);
  if (policy.mode == CliExecutionMode::kHostCompatible && !request.argv.empty())
    collect_program_read_paths(request.argv[0], env, cwd, policy.allow_read_paths);
  sort_unique(policy.allow_read_paths);
  policy.allow_write_paths = {environment.root_path, cwd};
  for (const auto& path : grants.paths) policy.allow_write_paths.push_back(path);
  for (const auto& path : request.app_write_paths) policy.allow_write_paths.push_back(path);
  sort_unique(policy.allow_write_paths);
  policy.backend = policy.mode == CliExecutionMode::kUnrestricted ? "none" : "bwrap";
  policy.root_path = environment.root_path;
  policy.metadata = Json{{"environmentScope", cli_environment_scope_to_value(environment.scope)},
                         {"usePty", request.use_pty},
                         {"taskId", request.task_id ? Json(*request.task_id) : Json(nullptr)}};
  return policy;
}

Json sandbox_policy_to_value(const CliSandboxPolicy& policy) {
  return Json{{"backend", policy.backend},
              {"mode", cli_execution_mode_to_value(policy.mode)},
              {"rootPath", policy.root_path},
              {"allowReadPaths", policy.allow_read_paths},
              {"allowWritePaths", policy.allow_write_paths},
              {"allowNetwork", policy.allow_network},
              {"metadata", policy.metadata}};
}

std::vector<HeldFolder> cli_view_roots(AppState& state, const std::string& environment_root) {
  std::vector<HeldFolder> roots;
  if (auto held = held_workspace_root(state); held.ok()) roots.push_back(std::move(*held));
  std::error_code ec;
  const fs::path real = environment_root.empty() ? fs::path() : fs::canonical(environment_root, ec);
  if (!ec && !real.empty())
    if (auto held = HeldFolder::open_real(real); held.ok()) roots.push_back(std::move(*held));
  return roots;
}

std::shared_ptr<const FolderLinkTrust> cli_view_trusted_links(AppState& state) {
  Result<HeldFolder> held = held_workspace_root(state);
  if (!held.ok()) return nullptr;
  return trusted_links_beneath(state, held->path().string());
}

std::vector<std::string> workspace_data_kept_from_runs(AppState& state) {
  auto base = with_store(state, [](const AppStore& store) { return workspace_base_dir(store_settings(store)); });
  // Nothing is made in a space while one is being removed.
  const bool make_missing = !folder_removal_under_way(state);
  std::vector<std::string> out;
  for (const fs::path& folder : workspace_private_folders(base.ok() ? *base : default_workspace_base(), make_missing))
    out.push_back(folder.string());
  // The active space's root as the app found it at start (the base itself
  // when the space could not be resolved then).
  auto root = state.workspace_root_cache.with([](fs::path& cached) { return cached; });
  if (root.ok() && !root->empty() && fs::is_directory(fs::symlink_status(*root))) {
    // Made beneath the held root, so a link left in its place is never made
    // through (the name is kept from the run all the same).
    if (make_missing)
      if (auto held = held_workspace_root(state); held.ok() && held->path() == *root) (void)held->make_folder(".zarvo");
    push_unique_text(out, (*root / ".zarvo").string());
  }
  return out;
}

std::vector<std::string> workspace_spaces_sealed_from_runs(AppState& state) {
  auto base = with_store(state, [](const AppStore& store) { return workspace_base_dir(store_settings(store)); });
  return {
      workspace_spaces_folder(base.ok() ? *base : default_workspace_base(), !folder_removal_under_way(state)).string()};
}

bool sandbox_is_confined(const CliSandboxPolicy& policy) { return policy.mode != CliExecutionMode::kUnrestricted; }

Result<std::pair<std::string, std::string>> cli_execution_log_paths(const std::string& execution_id) {
  const fs::path logs = app_data_dir() / "cli-runtime" / "logs";
  ZARVO_TRY_STATUS(create_private_dirs(logs));
  return std::pair{(logs / (execution_id + ".stdout.log")).string(), (logs / (execution_id + ".stderr.log")).string()};
}

Status reset_log_files(const std::string& stdout_path, const std::string& stderr_path) {
  ZARVO_TRY_STATUS(empty_file(stdout_path));
  return empty_file(stderr_path);
}

Json execution_log_metadata(const std::string& stdout_path, const std::string& stderr_path) {
  return Json{{"stdoutPath", stdout_path}, {"stderrPath", stderr_path}};
}

std::vector<std::string> split_output_chunks(const std::string& text) {
  std::vector<std::string> out;
  std::string piece;
  size_t chars = 0;
  for (size_t pos = 0; pos < text.size();) {
    const size_t len = std::max<size_t>(1, text_char_length_at(text, pos));
    piece.append(text, pos, len);
    ++chars;
    const bool newline = text[pos] == '\n';
    pos += len;
    if (newline || chars == kPieceChars) {
      out.push_back(std::move(piece));
      piece.clear();
      chars = 0;
    }
  }
  if (!piece.empty()) out.push_back(std::move(piece));
  return out;
}

}  // namespace zarvo
