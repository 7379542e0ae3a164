// Managed environments: the folders under "cli-runtime/environments" of the
// data folder in which tools are installed and run (one for the whole
// application, one per workspace root, one per runtime task), their
// records, and the choice of the environment of a run.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "cli_runtime/path_env.h"
#include "core/result.h"
#include "records/cli_records.h"

namespace zarvo {

struct AppState;

struct CliEnvironmentQuery {
  std::optional<std::string> environment_id;
  std::optional<std::string> workspace_root;
  std::optional<std::string> task_id;
  std::optional<std::string> tool_id;
  bool isolate = false;
  std::optional<CliEnvironmentScope> scope;
  // The caller's own read of the host shell for the same run, used instead
  // of a second one; none: the ensure reads it.
  const HostShellEnvSnapshot* host = nullptr;
};

struct CliEnvironmentResolution {
  CliEnvironmentRecord environment;
  std::string note;
  bool reused = false;
};

// The environment folder's "bin", then its "node_modules/.bin".
std::vector<std::string> environment_path_entries(const std::string& root);

// The files "node", "python3", "uv", "pnpm", "cargo" and "go" resolve to.
CliRuntimeInventory detect_runtime_inventory(const CliVariables& vars);

// The scope's environment with its folders made (0700), before its runtimes
// are looked up: what needs no host shell. A stored one keeps its
// `createdAt`, `installedToolIds`, runtimes and metadata keys of its own;
// `stored` tells whether the store holds it already.
struct CliEnvironmentDraft {
  CliEnvironmentRecord record;
  bool stored = false;
};
Result<CliEnvironmentDraft> draft_cli_environment(AppState& state, CliEnvironmentScope scope,
                                                  const std::optional<std::string>& workspace_root,
                                                  const std::optional<std::string>& task_id);

// The draft with its runtimes looked up on the host shell's PATH and
// `updatedAt` now, stored.
Result<CliEnvironmentRecord> store_cli_environment_draft(AppState& state, CliEnvironmentDraft draft,
                                                         const HostShellEnvSnapshot& host);

// Creates or refreshes the scope's environment (its folders made 0700), keeping
// `createdAt`, `installedToolIds` and metadata keys of its own of a stored one.
// The host shell is read for it unless the caller hands in its own read.
Result<CliEnvironmentRecord> ensure_cli_environment(AppState& state, CliEnvironmentScope scope,
                                                    const std::optional<std::string>& workspace_root,
                                                    const std::optional<std::string>& task_id,
                                                    const HostShellEnvSnapshot* host = nullptr);

Result<CliEnvironmentResolution> resolve_tool_environment(AppState& state, const CliEnvironmentQuery& query);

// resolve_tool_environment in two steps, so that what needs no host shell
// runs while it is read: the plan finds an environment asked for by id or
// tool as stored, else drafts the scope's (`draft`: its runtimes still to be
// looked up and stored, the resolution's environment meanwhile the draft's
// record); the finish stores a draft with the host's runtimes.
struct CliEnvironmentPlan {
  CliEnvironmentResolution resolution;
  std::optional<CliEnvironmentDraft> draft;
};
Result<CliEnvironmentPlan> plan_tool_environment(AppState& state, const CliEnvironmentQuery& query);
Result<CliEnvironmentResolution> finish_tool_environment(AppState& state, CliEnvironmentPlan plan,
                                                         const HostShellEnvSnapshot& host);

// None for a blank tool id or an unknown environment.
Result<std::optional<CliEnvironmentRecord>> add_environment_tool(AppState& state, const std::string& environment_id,
                                                                 const std::string& tool_id);

}  // namespace zarvo
