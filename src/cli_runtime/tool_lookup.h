// A command-line tool as the store remembers it and as it is found now: the
// best place where one command is usable (the stored tool's environment,
// then every environment, then the host), and the tools of all environments
// and the host. Answers are views; the callers decide what to store.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "cli_runtime/host_shell_env.h"
#include "cli_runtime/path_env.h"
#include "core/result.h"
#include "json/json_write.h"
#include "records/cli_records.h"

namespace zarvo {

struct AppState;

// The base object's entries with the overlay's over them; none when empty.
std::optional<Json> merge_metadata(const Json& base, const Json& overlay);

// Adds "hostShell" and "effectiveEnvironment" to the tool's metadata.
CliToolRecord annotate_tool_environment(CliToolRecord tool, const HostShellEnvSnapshot& host,
                                        const EffectiveEnvironment& effective);

// The detected record completed from the stored tool, placed in the
// environment and described by the manifest.
CliToolRecord merge_tool_inspection(CliToolRecord detected, const std::optional<CliToolRecord>& stored,
                                    const std::optional<CliEnvironmentRecord>& environment,
                                    const std::optional<CliToolManifestRecord>& manifest);

// The first environment where the command is ready (the stored tool's own
// first, then app_global, workspace_local, task_ephemeral, newest first),
// else the host's record whatever its health. The version is probed.
Result<CliToolRecord> inspect_cli_command(AppState& state, const std::string& command,
                                          const HostShellEnvSnapshot& host);

// Every tool of the environments, then of the host, once per executable and
// path, at most `limit` (0 counts as 1).
Result<std::vector<CliToolRecord>> discover_environment_tools(AppState& state, const std::optional<std::string>& query,
                                                              uint64_t limit);

}  // namespace zarvo
