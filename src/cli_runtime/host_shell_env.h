// The environment of the user's login shell: a program started from the
// desktop gets a thinner environment than a terminal (PATH above all), so
// commands and servers start with what the user's shell would give them.
// Reports name the shell and its outcome, never a variable's value.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "json/json_write.h"

namespace zarvo {

struct AppState;

struct HostShellEnvSnapshot {
  std::optional<std::string> path;  // the shell that was run
  std::map<std::string, std::string> vars;
  bool login_shell_loaded = false;
  bool fallback_used = false;
  std::optional<std::string> error;
};

// Runs `$SHELL` (else /bin/sh) "-l" "-c" "env -0" with standard input from
// /dev/null, for at most 5 s and 4 MiB of output, in its own process group.
// Its entries are set over this process's own environment (a value of
// several lines stays one value); when the shell cannot be used, this
// process's own environment with the error. Never fails. The app's callers
// use the form below, which knows the workspace.
HostShellEnvSnapshot read_host_shell_env();

// A login shell runs the scripts in the home folder unconfined, so where the
// home lies in the workspace (the person chose it, or a folder above it),
// whose files the agent's commands write, no shell is run: this process's
// own environment, with the reason.
HostShellEnvSnapshot read_host_shell_env(const AppState& state);

// Whether the home folder lies at or inside `workspace_base` (by real paths).
bool home_in_workspace(const std::filesystem::path& home, const std::filesystem::path& workspace_base);

// The "env -0" output's entries set over `base`: each NUL-ended entry split
// at its first "="; an entry without "=" or with a blank name is skipped.
std::map<std::string, std::string> merge_env0_output(std::map<std::string, std::string> base, std::string_view output);

// This process's own environment.
std::map<std::string, std::string> own_process_environment();

// {"path", "loginShellLoaded", "fallbackUsed", "error"}.
Json host_shell_env_to_value(const HostShellEnvSnapshot& snapshot);

}  // namespace zarvo
