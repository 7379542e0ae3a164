// The environment of the user's login shell: a program started from the
// desktop gets a thinner environment than a terminal (PATH above all), so
// servers the user configures start with what their shell would give them.
// Reports name variables, never their values.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "json/json_write.h"

namespace zarvo {

struct HostShellEnv {
  std::map<std::string, std::string> variables;
  bool login_shell_loaded = false;
  bool fallback_used = false;
  std::optional<std::string> error;
};

// Runs `$SHELL` (else /bin/sh) "-l" "-c" "env -0" with standard input from
// /dev/null, for at most 5 s, in its own process group; when that fails,
// this process's own environment with the error. Never fails.
HostShellEnv read_host_shell_env();

// {"pathEntryCount", "loginShellLoaded", "fallbackUsed", "error"}.
Json host_shell_env_to_value(const HostShellEnv& env);

}  // namespace zarvo
