// What a run may read, write and reach, and its log files. Modes "managed"
// and "host_compatible" run confined by bubblewrap (`backend` "bwrap"); mode
// "unrestricted" runs as a plain child in its own process group ("none").
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli_runtime/cli_execute.h"
#include "cli_runtime/path_env.h"
#include "core/result.h"
#include "helpers/held_folder.h"
#include "json/json_write.h"
#include "records/cli_records.h"

namespace zarvo {

struct AppState;

struct CliSandboxPolicy {
  std::string backend;
  CliExecutionMode mode = CliExecutionMode::kHostCompatible;
  std::string root_path;
  std::vector<std::string> allow_read_paths;   // sorted, once each
  std::vector<std::string> allow_write_paths;  // sorted, once each
  bool allow_network = false;
  Json metadata;
};

// The setting trimmed: "managed" and "unrestricted" as written, anything
// else "host_compatible".
Result<CliExecutionMode> cli_execution_mode_setting(const AppState& state);
CliExecutionMode cli_execution_mode_from_setting(const Json& value);

CliSandboxPolicy build_sandbox_policy(const CliExecuteRequest& request, const CliEnvironmentRecord& environment,
                                      const std::string& cwd, const CliVariables& env,
                                      const CliPermissionGrantSet& grants);
Json sandbox_policy_to_value(const CliSandboxPolicy& policy);
// The folders a confined run's view is opened beneath (`SandboxView`'s
// held roots): the active space's root as the app holds it, and the
// environment's root, held by its real path; one that cannot be held is
// left out, and what lies in it is opened on its real path.
std::vector<HeldFolder> cli_view_roots(AppState& state, const std::string& environment_root);
// The links the person trusted at the active space's app folders, for the
// view's held workspace root (none when there are none).
std::shared_ptr<const FolderLinkTrust> cli_view_trusted_links(AppState& state);
// The app's own data in the workspace (the ".zarvo" folder of each space of
// the base the settings name, and of the active space's root): a confined
// run may read it, never change it.
std::vector<std::string> workspace_data_kept_from_runs(AppState& state);
// The folder of the settings' base that holds its spaces: a confined run
// sees it read-only (the spaces there at its start stay writable), so a
// space made while it runs is kept from it.
std::vector<std::string> workspace_spaces_sealed_from_runs(AppState& state);
bool sandbox_is_confined(const CliSandboxPolicy& policy);

// "<id>.stdout.log" and "<id>.stderr.log" in "cli-runtime/logs" of the data
// folder (made 0700).
Result<std::pair<std::string, std::string>> cli_execution_log_paths(const std::string& execution_id);
// Creates or empties both files, 0600.
Status reset_log_files(const std::string& stdout_path, const std::string& stderr_path);
Json execution_log_metadata(const std::string& stdout_path, const std::string& stderr_path);

// Pieces of at most 500 characters, each ending after a newline or at the
// limit; none for an empty text.
std::vector<std::string> split_output_chunks(const std::string& text);

}  // namespace zarvo
