// The built-in "shell" tool: one command line handed to the CLI runtime, or
// a look at an execution started earlier. The tool has no policy of its
// own; the runtime decides how (and whether) a command runs.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "cli_runtime/cli_execute.h"
#include "cli_runtime/cli_execution_snapshot.h"
#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct AppState;

// What the tool uses of the workspace and the CLI runtime; a test hands in
// its own.
struct ShellRuntime {
  std::function<Result<std::filesystem::path>(const std::string& path_text)> resolve_path;
  std::function<Result<CliExecutionRecord>(const CliExecuteRequest&)> execute;
  std::function<Result<std::optional<CliExecutionSnapshot>>(const std::string& execution_id, size_t char_limit)>
      load_snapshot;
};

// The tool's answer object, or its error text.
Result<Json> run_shell_command_with(const ShellRuntime& runtime, const Json& arguments,
                                    const std::optional<std::string>& session_id,
                                    const std::optional<std::string>& tool_call_id);

// The tool for a session's call, over the session's workspace paths and the
// application's CLI runtime.
// `from_local_program`: a local program started the turn that calls; the
// command runs as that program's work.
Result<Json> run_shell_command(const Json& arguments, AppState& state, const std::optional<std::string>& session_id,
                               const std::optional<std::string>& tool_call_id, bool from_local_program);

}  // namespace zarvo
