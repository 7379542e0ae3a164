// The CLI runtime's execute entry while its executor is not built: an empty
// argv is refused as the runtime refuses it, anything else is declined
// plainly, since running a command without the runtime's sandbox, approval
// flow and execution records would skip every one of them.
#include "cli_runtime/cli_execute.h"

namespace zarvo {

Result<CliExecutionRecord> cli_execute(AppState&, const CliExecuteRequest& request) {
  if (request.argv.empty()) return make_error("cli execute requires at least one argv token");
  return make_error("CLI runtime not available");
}

}  // namespace zarvo
