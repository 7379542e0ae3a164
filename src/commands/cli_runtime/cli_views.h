// The words and bodies between the CLI runtime's stored records and the
// "cli-runtime:" answers: stored enumerations use underscores, answers show
// hyphens ("awaiting_escalation" as "waiting-approval"), and payloads may
// send scopes with hyphens.
#pragma once

#include <cstddef>
#include <optional>
#include <string>

#include "commands/dispatch.h"
#include "core/result.h"
#include "json/json_write.h"
#include "records/cli_records.h"

namespace zarvo {

struct AppState;

// Texts under "source", "health", "scope", "verificationStatus" and "status"
// (any depth) have "_" shown as "-"; texts directly inside arrays, keys and
// every other value are unchanged.
Json present_status_words(Json value);
// Texts under "scope" and "preferredScope" (any depth) have "-" read as "_".
Json normalize_scope_words(Json value);
std::string execution_status_word(CliExecutionStatus status);

// The payload's "maxChars" when a non-negative JSON integer, else 4000.
size_t requested_max_chars(const Json& payload);

// A named mode looser than the setting's (managed, host_compatible,
// unrestricted) becomes the setting's. For a caller from outside the app the
// ceiling is host_compatible whatever the setting, and no named mode is the
// ceiling.
Status clamp_outside_execution_mode(AppState& state, std::optional<CliExecutionMode>& mode, ChannelCaller caller);

// "cli-runtime:execute": the execution with "stdoutTail", "stdoutText",
// "stderrTail" and "stderrText". Callers other than the window get no looser
// execution mode than the setting's (outside callers never unrestricted) and
// no folder outside the workspace.
Result<Json> run_execute_channel(AppState& state, const Json& payload, ChannelCaller caller);
// "cli-runtime:get-execution" and "cli-runtime:poll-execution": the snapshot
// after a poll, or null for an unknown id.
Result<Json> answer_execution_snapshot(AppState& state, const Json& payload);

}  // namespace zarvo
