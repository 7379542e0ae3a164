// One execution of the CLI runtime as a caller looks at it again: its
// stored record, the tails of its output logs, its verifications and its
// latest escalation; and running a command to its end.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "cli_runtime/cli_execute.h"
#include "records/cli_records.h"
#include "json/json_write.h"
#include "core/result.h"

namespace zarvo {

struct AppState;

struct CliExecutionSnapshot {
  CliExecutionRecord execution;
  std::string stdout_text;  // the log's last characters, at most the limit
  std::string stderr_text;
  std::vector<CliVerificationRecord> verifications;  // oldest createdAt first
  // The greatest `createdAt`, whatever its status; of equal ones the later
  // in the store.
  std::optional<CliEscalationRequestRecord> escalation;
};

// None when no execution has this id. Fails with "状态锁已损坏" on a broken
// store lock, or with the read error's text for a log that exists but cannot
// be read (an absent path or a missing file reads as "").
Result<std::optional<CliExecutionSnapshot>> load_cli_execution_snapshot(const AppState& state,
                                                                        const std::string& execution_id,
                                                                        size_t char_limit);

// The last `char_limit` characters (Unicode scalar values; invalid bytes
// become U+FFFD) of a log file, read from its end.
Result<std::string> read_log_tail(const std::optional<std::string>& path, size_t char_limit);

Result<std::optional<CliEscalationRequestRecord>> latest_escalation_for_execution(const AppState& state,
                                                                                  const std::string& execution_id);

// {"execution", "stdoutTail", "stderrTail", "verifications", "escalation"}.
Json cli_execution_snapshot_to_value(const CliExecutionSnapshot& snapshot);

// The one error text of an execution that did not succeed.
std::string cli_execution_failure_text(const CliExecutionSnapshot& snapshot);

// Runs the request and waits until the stored record is finished, whoever
// completed it; an unsuccessful end is an error text.
Result<CliExecutionSnapshot> cli_execute_and_wait(AppState& state, const CliExecuteRequest& request, size_t char_limit,
                                                  std::chrono::milliseconds foreground_limit = kShellForegroundLimit);

}  // namespace zarvo
