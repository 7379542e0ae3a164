// The permission policy: from the command line alone, whether a command
// needs more than its environment allows (raised privileges, a global
// install, network access, writes outside the workspace), with the texts
// shown to the user and the fingerprint an approval is reused by.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "cli_runtime/cli_execute.h"
#include "helpers/path_containment.h"
#include "records/cli_records.h"

namespace zarvo {

struct AppState;

struct CliPermissionEvaluation {
  std::string command_preview;
  std::string command_fingerprint;  // 16 lower-case hex digits
  CliPermissionGrantSet requested_permissions;
  std::vector<std::string> permission_summary;
  std::string description;
  std::vector<std::string> triggered_rules;
  // The card's lines for the request's fields beside its words: the working
  // folder, each variable the request sets, each command its verification
  // runs. Each of them joins the fingerprint.
  std::vector<std::string> request_details;
  std::optional<std::string> workspace_root;
  CliEscalationReason reason = CliEscalationReason::kNetworkAccess;
};

// None when the command needs nothing beyond its environment.
std::optional<CliPermissionEvaluation> evaluate_cli_escalation_need(const CliExecuteRequest& request,
                                                                    const std::optional<std::string>& workspace_root,
                                                                    const std::string& cwd);

// The environment's workspace root, else the active one, else none.
std::optional<std::string> policy_workspace_root(AppState& state, const CliEnvironmentRecord& environment);

// Only the requested permissions; the empty set when nothing is needed.
CliPermissionGrantSet evaluate_cli_permissions(AppState& state, const CliExecuteRequest& request,
                                               const CliEnvironmentRecord& environment, const std::string& cwd);

// The steps, for their callers and tests.
std::pair<std::vector<std::string>, bool> strip_privilege_prefix(const std::vector<std::string>& argv);
bool looks_like_http_url(const std::string& token);
std::optional<std::string> resolve_write_target(const std::string& cwd, const std::string& token);
std::vector<std::string> rule_codes_for_reasons(const std::vector<std::string>& reasons);

}  // namespace zarvo
