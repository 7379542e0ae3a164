// Reading the login shell's environment.
#include "cli_runtime/host_shell_env.h"

#include <cstdlib>

#include "helpers/child_process.h"

extern char** environ;

namespace zarvo {

namespace {

constexpr auto kShellTimeLimit = std::chrono::seconds(5);
constexpr size_t kMaxShellOutput = 4 * 1024 * 1024;

void add_entry(std::map<std::string, std::string>& variables, std::string_view entry) {
  const size_t eq = entry.find('=');
  if (eq == std::string_view::npos || eq == 0) return;
  variables[std::string(entry.substr(0, eq))] = std::string(entry.substr(eq + 1));
}

HostShellEnv own_environment(std::string error) {
  HostShellEnv env;
  for (char** entry = environ; entry && *entry; ++entry) add_entry(env.variables, *entry);
  env.fallback_used = true;
  env.error = std::move(error);
  return env;
}

}  // namespace

HostShellEnv read_host_shell_env() {
  const char* shell = std::getenv("SHELL");
  ChildProcessRequest request;
  request.argv = {shell && *shell ? shell : "/bin/sh", "-l", "-c", "env -0"};
  request.time_limit = kShellTimeLimit;
  request.stdout_limit = kMaxShellOutput;
  auto ran = run_child_process(request);
  if (!ran.ok()) return own_environment(ran.error());
  const ChildProcessOutput& output = ran.value();
  if (output.timed_out) return own_environment("login shell did not answer within 5 s");
  if (output.stdout_limit_exceeded) return own_environment("login shell printed too much");
  if (!output.success()) return own_environment("login shell ended with " + child_exit_status_text(output));
  HostShellEnv env;
  std::string_view rest(output.stdout_bytes);
  while (!rest.empty()) {
    const size_t end = rest.find('\0');
    add_entry(env.variables, rest.substr(0, end));
    if (end == std::string_view::npos) break;
    rest.remove_prefix(end + 1);
  }
  if (env.variables.empty()) return own_environment("login shell listed no variables");
  env.login_shell_loaded = true;
  return env;
}

Json host_shell_env_to_value(const HostShellEnv& env) {
  size_t path_entries = 0;
  if (auto path = env.variables.find("PATH"); path != env.variables.end()) {
    size_t start = 0;
    const std::string& text = path->second;
    while (start <= text.size()) {
      const size_t colon = std::min(text.find(':', start), text.size());
      if (colon > start) ++path_entries;
      start = colon + 1;
    }
  }
  return Json{{"pathEntryCount", path_entries},
              {"loginShellLoaded", env.login_shell_loaded},
              {"fallbackUsed", env.fallback_used},
              {"error", env.error ? Json(*env.error) : Json(nullptr)}};
}

}  // namespace zarvo
