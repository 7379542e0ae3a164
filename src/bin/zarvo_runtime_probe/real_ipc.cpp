// Calls into a running zarvo are not available in this probe yet: the
// command words are known, and say so.
#include "bin/zarvo_runtime_probe/real_ipc.h"

namespace probe {

Result<RealIpcCommand> parse_real_ipc_command(const std::string& command, const std::vector<std::string>&) {
  return fail(command + " is not available in this probe yet");
}

Status run_real_ipc_command(const ProbeRoots&, const RealIpcCommand& command) {
  return fail(command.command + " is not available in this probe yet");
}

}  // namespace probe
