// Reading the login shell's environment.
#include "cli_runtime/host_shell_env.h"

#include <cstdlib>

#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "app_state/workspace.h"
#include "core/paths.h"
#include "helpers/child_process.h"
#include "helpers/path_containment.h"
#include "helpers/text_basics.h"

extern char** environ;

namespace zarvo {

namespace {

constexpr auto kShellTimeLimit = std::chrono::seconds(5);
constexpr size_t kMaxShellOutput = 4 * 1024 * 1024;

void add_entry(std::map<std::string, std::string>& variables, std::string_view entry) {
  const size_t eq = entry.find('=');
  if (eq == std::string_view::npos) return;
  std::string_view name = entry.substr(0, eq);
  if (trim_view(name).empty()) return;
  variables[std::string(name)] = std::string(entry.substr(eq + 1));
}

}  // namespace

std::map<std::string, std::string> own_process_environment() {
  std::map<std::string, std::string> out;
  for (char** entry = environ; entry && *entry; ++entry) add_entry(out, *entry);
  return out;
}

std::map<std::string, std::string> merge_env0_output(std::map<std::string, std::string> base, std::string_view output) {
  while (!output.empty()) {
    const size_t end = output.find('\0');
    add_entry(base, output.substr(0, end));
    if (end == std::string_view::npos) break;
    output.remove_prefix(end + 1);
  }
  return base;
}

bool home_in_workspace(const std::filesystem::path& home, const std::filesystem::path& workspace_base) {
  std::error_code ec;
  const std::filesystem::path real_home = std::filesystem::weakly_canonical(home, ec);
  if (ec) return false;
  const std::filesystem::path real_base = std::filesystem::weakly_canonical(workspace_base, ec);
  if (ec) return false;
  return path_inside_any(real_home.string(), {real_base.string()});
}

HostShellEnvSnapshot read_host_shell_env() {
  const char* shell = std::getenv("SHELL");
  HostShellEnvSnapshot snapshot;
  snapshot.path = shell && *shell ? shell : "/bin/sh";
  snapshot.vars = own_process_environment();
  auto fallback = [&](std::string error) {
    snapshot.fallback_used = true;
    snapshot.error = std::move(error);
    return snapshot;
  };
  ChildProcessRequest request;
  request.argv = {*snapshot.path, "-l", "-c", "env -0"};
  request.time_limit = kShellTimeLimit;
  request.stdout_limit = kMaxShellOutput;
  auto ran = run_child_process(request);
  if (!ran.ok()) return fallback(ran.error());
  const ChildProcessOutput& output = ran.value();
  if (output.timed_out) return fallback("host shell env did not answer within 5 s");
  if (output.stdout_limit_exceeded) return fallback("host shell env printed more than 4 MiB");
  if (!output.success()) return fallback("host shell env exited with status " + child_exit_status_text(output));
  snapshot.vars = merge_env0_output(std::move(snapshot.vars), output.stdout_bytes);
  snapshot.login_shell_loaded = true;
  return snapshot;
}

HostShellEnvSnapshot read_host_shell_env(const AppState& state) {
  auto base = with_store(state, [](const AppStore& store) { return workspace_base_dir(store_settings(store)); });
  if (base.ok() && !home_in_workspace(home_dir(), *base)) return read_host_shell_env();
  const char* shell = std::getenv("SHELL");
  HostShellEnvSnapshot snapshot;
  snapshot.path = shell && *shell ? shell : "/bin/sh";
  snapshot.vars = own_process_environment();
  snapshot.fallback_used = true;
  snapshot.error = "主目录在工作区中，助手的命令可以改写其中的登录脚本，未运行登录 shell 读取环境";
  return snapshot;
}

Json host_shell_env_to_value(const HostShellEnvSnapshot& snapshot) {
  return Json{{"path", snapshot.path ? Json(*snapshot.path) : Json(nullptr)},
              {"loginShellLoaded", snapshot.login_shell_loaded},
              {"fallbackUsed", snapshot.fallback_used},
              {"error", snapshot.error ? Json(*snapshot.error) : Json(nullptr)}};
}

}  // namespace zarvo
