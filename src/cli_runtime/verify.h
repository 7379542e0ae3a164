// Verification of a finished execution against an ordered list of rules:
// one record per rule, the verdict stored on the execution, the rule
// records replacing the execution's earlier ones. A custom command runs in
// its execution's sandbox without the execution's network, for at most
// 120 s, judged as a command of its own: what it needs beyond that view
// waits for a card of its own (the rule fails until its grant covers it).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"
#include "records/cli_records.h"

namespace zarvo {

struct AppState;

struct CliVerificationOutcome {
  CliExecutionRecord execution;
  std::vector<CliVerificationRecord> verifications;
  std::string summary;
};

std::string select_output_stream(const std::string& stdout_text, const std::string& stderr_text,
                                 const std::optional<std::string>& stream);

// An absent path or file reads as ""; a file that is not UTF-8 fails.
Result<std::string> read_execution_log_text(const std::optional<std::string>& path);

CliVerificationRecord new_cli_verification_record(const std::string& execution_id, CliVerifierKind kind,
                                                  CliVerificationStatus status, std::string summary, Json detail);

// What a custom command runs in: the execution's sandbox and the workspace
// root its policy is judged against. Without it a custom rule fails.
struct CliVerifyContext {
  AppState* state = nullptr;
  std::optional<std::string> workspace_root;
};

Result<CliVerificationRecord> evaluate_cli_verify_rule(const CliVerifyContext& context,
                                                       const CliExecutionRecord& execution, const CliVerifyRule& rule,
                                                       const std::string& stdout_text, const std::string& stderr_text);

Result<std::vector<CliVerificationRecord>> replace_cli_verifications(AppState& state,
                                                                     std::vector<CliVerificationRecord> records);

Result<CliVerificationOutcome> verify_cli_execution(AppState& state, const CliExecutionRecord& execution,
                                                    const std::vector<CliVerifyRule>& rules);

// {"success", "executionId", "status", "summary", "verifications", "execution"}.
Json cli_verify_result_value(const CliVerificationOutcome& outcome);

}  // namespace zarvo
