// The Weixin relay sidecar: the user's own program, started by the daemon in
// a process group of its own with its output discarded, and stopped with it.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

// What the `weixin` settings ask to start: the trimmed command and its
// string arguments, the working folder and the added environment.
struct SidecarLaunch {
  std::vector<std::string> argv;
  std::optional<std::string> cwd;
  std::vector<std::pair<std::string, std::string>> env;
};

// None unless `enabled` and `autoStartSidecar` are true and `sidecarCommand`
// is not blank.
std::optional<SidecarLaunch> sidecar_launch_of(const Json& weixin);

struct SidecarNotStarted {};
struct SidecarFailed {
  std::string error;
};
struct SidecarStarted {
  pid_t pid = 0;
};
using SidecarOutcome = std::variant<SidecarNotStarted, SidecarFailed, SidecarStarted>;

// Starts the sidecar the settings ask for.
SidecarOutcome start_weixin_sidecar(const Json& weixin);
// SIGTERM to its group, SIGKILL after `grace` when it is still there, then reaped.
void end_sidecar_process(pid_t pid, std::chrono::milliseconds grace = std::chrono::seconds(3));

}  // namespace zarvo
