// The commands that drive a running zarvo through its assistant daemon:
// one channel call, or a sequence of them.
#pragma once

#include <string>
#include <vector>

#include "bin/zarvo_runtime_probe/probe_roots.h"

namespace probe {

struct RealIpcCommand {
  std::string command;  // "invoke-real-ipc" or "invoke-real-ipc-sequence"
  std::vector<std::string> arguments;
};

Result<RealIpcCommand> parse_real_ipc_command(const std::string& command, const std::vector<std::string>& arguments);
Status run_real_ipc_command(const ProbeRoots& roots, const RealIpcCommand& command);

}  // namespace probe
