// Whether a run's module path carries the Python packages of its command
// environment. An environment's folders are written by the agent's
// commands, so a command that does not name one of its tools is judged (and
// run, once approved) as if the environment held no modules: a plain
// `python3 fetch.py URL` stays grantable beyond once after a tool was
// installed there.
#pragma once

#include <string>
#include <vector>

#include "cli_runtime/path_env.h"
#include "records/cli_records.h"

namespace zarvo {

// True where a word of `argv`, or a name inside one (a shell text's words,
// a path's last part, `-m NAME`), is a tool the app installed into
// `environment` (its record's `installed_tool_ids`).
bool names_environment_tool(const std::vector<std::string>& argv, const CliEnvironmentRecord& environment);

// `vars` with the environment's module folders taken off PYTHONPATH (the
// variable gone where nothing else is left on it).
CliVariables without_environment_modules(CliVariables vars, const CliEnvironmentRecord& environment);

// True where `folder` is one of the environment's module folders.
bool is_environment_module_folder(const std::string& folder, const CliEnvironmentRecord& environment);

// How a card names the environment: "工作区" for the workspace's, "应用" for
// the app's.
const char* environment_scope_words(const CliEnvironmentRecord& environment);

}  // namespace zarvo
