// The confined road of the program's own fetches and looks: its view, its
// variables and git's settings on it.
#include "helpers/confined_program.h"

#include <cstdlib>
#include <string_view>
#include <system_error>

#include "helpers/sandboxed_child.h"
#include "helpers/sidecar_programs.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

// The variables of this program a fetch keeps: how the user reaches the
// network. They name no file.
constexpr std::string_view kProxyVariables[] = {"http_proxy", "https_proxy", "no_proxy", "all_proxy",
                                                "HTTP_PROXY", "HTTPS_PROXY", "NO_PROXY", "ALL_PROXY"};

Result<fs::path> program_path(const std::string& name) {
  if (name.find('/') != std::string::npos) return fs::path(name);
  const char* path = std::getenv("PATH");
  return find_program_on_path(path && *path ? path : "/usr/bin:/bin", name);
}

}  // namespace

Result<ChildProcessOutput> run_confined_program(const ConfinedRun& run) {
  if (run.argv.empty()) return Error{"no program given", ErrorKind::InvalidInput};
  ZARVO_TRY_ASSIGN(fs::path program, program_path(run.argv.front()));
  if (Status available = check_sandbox_available(); !available.ok())
    return Error{"应用任务沙箱不可用：" + available.error()};
  ZARVO_TRY_ASSIGN(std::string bwrap, bwrap_program());
  SandboxView view;
  view.allow_network = run.network;
  // The program's own folder, read-only; the system folders are bound anyway.
  std::error_code ec;
  const fs::path real_program = fs::canonical(program, ec);
  if (!ec) view.read_paths.push_back(real_program.parent_path().string());
  view.read_paths.insert(view.read_paths.end(), run.read_paths.begin(), run.read_paths.end());
  if (run.work_folder) view.write_paths.push_back(run.work_folder->string());
  view.cwd = !run.cwd.empty() ? run.cwd : run.work_folder ? run.work_folder->string() : std::string("/tmp");

  std::vector<std::string> command = run.argv;
  command.front() = program.string();
  ChildProcessRequest request;
  ZARVO_TRY_ASSIGN(SandboxedCommand sandboxed, sandboxed_command(bwrap, view, command, request.spawn_options));
  request.argv = std::move(sandboxed.argv);
  // HOME is the view's private /tmp: empty, and gone with the run.
  request.inherit_env = false;
  request.extra_env = {"PATH=/usr/bin:/bin", "HOME=/tmp", "LC_ALL=C.UTF-8"};
  if (run.network)
    for (std::string_view name : kProxyVariables)
      if (const char* value = std::getenv(std::string(name).c_str()); value && *value)
        request.extra_env.push_back(std::string(name) + "=" + value);
  request.extra_env.insert(request.extra_env.end(), run.env.begin(), run.env.end());
  request.time_limit = run.time_limit;
  request.stdout_limit = run.stdout_limit;
  request.stderr_limit = run.stderr_limit;
  request.spawn_options.no_core_dumps = true;
  ZARVO_TRY_ASSIGN(ChildProcessOutput output, run_child_process(request));
  if (auto failed = sandbox_failure_text(output)) return Error{"应用任务沙箱不可用：" + *failed};
  return output;
}

std::vector<std::string> confined_git_argv(const ConfinedGitProtocols& protocols,
                                           const std::vector<std::string>& args) {
  std::vector<std::string> argv{"git", "-c", "protocol.allow=never"};
  if (protocols.https) argv.insert(argv.end(), {"-c", "protocol.https.allow=always"});
  if (protocols.http) argv.insert(argv.end(), {"-c", "protocol.http.allow=always"});
  for (const char* setting :
       {"core.hooksPath=/dev/null", "core.fsmonitor=false", "core.pager=cat", "core.sshCommand=false",
        "core.askPass=", "credential.helper=", "submodule.recurse=false"}) {
    argv.push_back("-c");
    argv.push_back(setting);
  }
  argv.insert(argv.end(), args.begin(), args.end());
  return argv;
}

std::vector<std::string> confined_git_env() {
  return {"GIT_CONFIG_NOSYSTEM=1", "GIT_CONFIG_GLOBAL=/dev/null", "GIT_ATTR_NOSYSTEM=1", "GIT_TERMINAL_PROMPT=0",
          "GIT_OPTIONAL_LOCKS=0",  "GIT_NO_REPLACE_OBJECTS=1",    "GIT_PAGER=cat"};
}

}  // namespace zarvo
