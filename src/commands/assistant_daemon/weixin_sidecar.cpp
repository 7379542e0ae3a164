// Starting and ending the Weixin relay sidecar.
#include "commands/assistant_daemon/weixin_sidecar.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "commands/assistant_daemon/weixin_sidecar_code.h"
#include "core/paths.h"
#include "helpers/child_process.h"
#include "helpers/text_basics.h"

extern char** environ;

namespace zarvo {

namespace {

bool member_true(const Json& object, const char* key) {
  auto it = object.find(key);
  return it != object.end() && it->is_boolean() && it->get<bool>();
}

}  // namespace

std::optional<SidecarLaunch> sidecar_launch_of(const Json& weixin) {
  if (!weixin.is_object() || !member_true(weixin, "enabled") || !member_true(weixin, "autoStartSidecar"))
    return std::nullopt;
  auto command = weixin.find("sidecarCommand");
  if (command == weixin.end() || !command->is_string() || is_blank(command->get_ref<const std::string&>()))
    return std::nullopt;
  SidecarLaunch launch;
  launch.argv.push_back(trim_text(command->get_ref<const std::string&>()));
  if (auto args = weixin.find("sidecarArgs"); args != weixin.end() && args->is_array()) {
    for (const Json& arg : *args) {
      if (arg.is_string()) launch.argv.push_back(arg.get<std::string>());
    }
  }
  if (auto cwd = weixin.find("sidecarCwd"); cwd != weixin.end() && cwd->is_string()) {
    std::string folder = trim_text(cwd->get_ref<const std::string&>());
    if (!folder.empty()) launch.cwd = folder;
  }
  if (auto env = weixin.find("sidecarEnv"); env != weixin.end() && env->is_object()) {
    for (const auto& [name, value] : env->items()) {
      if (value.is_string()) launch.env.emplace_back(name, value.get<std::string>());
    }
  }
  return launch;
}

SidecarOutcome start_weixin_sidecar(const Json& weixin, const SidecarCodeGround& ground) {
  auto launch = sidecar_launch_of(weixin);
  if (!launch) return SidecarNotStarted{};
  // Code where the agent's commands write runs from its pinned copy, as the
  // person approved it, or not at all.
  SidecarCode code = judge_sidecar_code(*launch, ground);
  if (code.names_writable) {
    if (code.unpinnable) return SidecarFailed{std::string(kSidecarUnpinnablePrefix) + *code.unpinnable, false};
    auto approval = weixin.find("sidecarApproval");
    if (approval == weixin.end()) return SidecarFailed{kSidecarUnapprovedText, true};
    if (!sidecar_approval_covers(*approval, code)) return SidecarFailed{kSidecarChangedText, true};
    launch->argv = code.argv;
  }
  // The inherited environment, with the configured members in place of
  // variables of the same name.
  std::vector<std::string> entries;
  for (char** var = environ; var && *var; ++var) {
    std::string_view entry(*var);
    std::string_view name = entry.substr(0, entry.find('='));
    bool replaced = false;
    for (const auto& [added, value] : launch->env) replaced = replaced || added == name;
    if (!replaced) entries.emplace_back(entry);
  }
  for (const auto& [name, value] : launch->env) entries.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& entry : entries) envp.push_back(entry.data());
  envp.push_back(nullptr);
  int null_fd = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
  if (null_fd < 0) return SidecarFailed{errno_error_text(errno)};
  auto pid = spawn_in_own_process_group(launch->argv, -1, null_fd, null_fd, launch->cwd, envp.data());
  ::close(null_fd);
  if (!pid.ok()) return SidecarFailed{pid.error()};
  return SidecarStarted{*pid, std::move(code.hold)};
}

void end_sidecar_process(pid_t pid, std::chrono::milliseconds grace) {
  if (pid <= 0) return;
  ::kill(-pid, SIGTERM);
  auto deadline = std::chrono::steady_clock::now() + grace;
  while (std::chrono::steady_clock::now() < deadline) {
    int status = 0;
    pid_t done = ::waitpid(pid, &status, WNOHANG);
    if (done == pid || (done < 0 && errno != EINTR)) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ::kill(-pid, SIGKILL);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
}

}  // namespace zarvo
