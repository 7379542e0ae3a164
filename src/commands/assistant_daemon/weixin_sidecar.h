// The Weixin relay sidecar: the user's own program, started by the daemon in
// a process group of its own with its output discarded, and stopped with it.
#pragma once

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "core/result.h"
#include "helpers/owned_fd.h"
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
  // Its code where the agent's commands write waits for the person's
  // approval.
  bool needs_approval = false;
};
struct SidecarStarted {
  pid_t pid = 0;
  // Keeps the pinned copy of its code while it runs.
  std::shared_ptr<const OwnedFd> hold;
};
using SidecarOutcome = std::variant<SidecarNotStarted, SidecarFailed, SidecarStarted>;

// Where the sidecar's code is judged: the folders the agent's confined
// commands write, and the folder of its pinned copies (in the data folder,
// which no confined run reaches).
struct SidecarCodeGround {
  std::vector<std::string> writable;
  std::string pin_folder;
};

// Starts the sidecar the settings ask for. One that names a place of
// `ground.writable` runs the pinned copy of its code, and only while the
// record's approval ("sidecarApproval") covers it
// (`commands/assistant_daemon/weixin_sidecar_code.h`).
SidecarOutcome start_weixin_sidecar(const Json& weixin, const SidecarCodeGround& ground);
// SIGTERM to its group, SIGKILL after `grace` when it is still there, then reaped.
void end_sidecar_process(pid_t pid, std::chrono::milliseconds grace = std::chrono::seconds(3));

}  // namespace zarvo
