// Running one command line through the CLI runtime: the request a caller
// hands over. The runtime's executor (environments, sandbox, permission
// checks and escalations, log files) is not built yet, so every request
// that names a command is answered "CLI runtime not available" and nothing
// runs.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "cli_runtime/cli_records.h"
#include "core/result.h"

namespace zarvo {

struct AppState;

struct CliExecuteRequest {
  std::vector<std::string> argv;
  std::optional<std::string> cwd;
  std::optional<std::string> session_id;
  std::optional<std::string> task_id;
  std::optional<std::string> runtime_id;
  std::optional<std::string> environment_id;
  std::optional<std::string> tool_id;
  std::optional<CliExecutionMode> execution_mode;  // none: the "cli_runtime_execution_mode" setting decides
  bool use_pty = false;
  std::map<std::string, std::string> env;
  std::vector<CliVerifyRule> verification_rules;
};

// The stored execution record of the request, or the failure's text
// ("cli execute requires at least one argv token" for an empty argv).
Result<CliExecutionRecord> cli_execute(AppState& state, const CliExecuteRequest& request);

}  // namespace zarvo
