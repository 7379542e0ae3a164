// The runtime events of executions, verifications and installs, each sent
// inside "runtime:event" with the execution's session, task and runtime.
#pragma once

#include <optional>
#include <string>

#include "json/json_write.h"
#include "records/cli_records.h"

namespace zarvo {

struct AppState;

// The 15 keys every execution event carries.
Json cli_execution_event_payload(const CliExecutionRecord& execution);

void emit_cli_execution_started(const AppState& state, const CliExecutionRecord& execution);
// A blank reason sends `reason` and `summary` as null.
void emit_cli_execution_status(const AppState& state, const CliExecutionRecord& execution,
                               const std::optional<std::string>& reason);
// Nothing is sent for a chunk of only white space.
void emit_cli_execution_log(const AppState& state, const CliExecutionRecord& execution, const std::string& stream,
                            const std::string& content);
void emit_cli_verification_finished(const AppState& state, const CliExecutionRecord& execution,
                                    const std::string& summary);
void emit_cli_install_started(const AppState& state, const std::optional<std::string>& session_id,
                              const std::optional<std::string>& task_id, const std::optional<std::string>& runtime_id,
                              const std::string& install_id, const std::optional<std::string>& environment_id,
                              const std::string& tool_name, CliInstallMethod method, const std::string& spec);
void emit_cli_install_finished(const AppState& state, const std::optional<std::string>& session_id,
                               const std::optional<std::string>& task_id, const std::optional<std::string>& runtime_id,
                               const std::string& install_id, const std::optional<std::string>& execution_id,
                               const std::optional<std::string>& environment_id, const std::string& tool_name,
                               const std::string& status, const std::string& summary);

}  // namespace zarvo
