// Payloads are built from the records' own value texts, so an event and a
// stored record always spell a state alike.
#include "cli_runtime/cli_events.h"

#include "cli_runtime/cli_record_values.h"
#include "cli_runtime/cli_status_values.h"
#include "events/runtime_events.h"
#include "helpers/text_basics.h"

namespace zarvo {

namespace {

template <class T>
Json or_null(const std::optional<T>& value) {
  return value ? Json(*value) : Json(nullptr);
}

void emit_execution_event(const AppState& state, const char* type, const CliExecutionRecord& execution, Json payload) {
  emit_runtime_event(state, type, execution.session_id, execution.task_id, execution.runtime_id, std::nullopt,
                     std::move(payload));
}

}  // namespace

Json cli_execution_event_payload(const CliExecutionRecord& execution) {
  std::string tool_name = execution.tool_id            ? *execution.tool_id
                          : !execution.command.empty() ? execution.command.front()
                                                       : std::string("cli");
  return Json{{"executionId", execution.id},
              {"environmentId", execution.environment_id},
              {"tool", or_null(execution.tool_id)},
              {"toolName", tool_name},
              {"argv", execution.command},
              {"command", execution.command},
              {"cwd", execution.cwd},
              {"status", cli_execution_status_to_value(execution.status)},
              {"exitCode", or_null(execution.exit_code)},
              {"stdoutPath", or_null(execution.stdout_path)},
              {"stderrPath", or_null(execution.stderr_path)},
              {"verificationStatus", cli_verification_status_to_value(execution.verification_status)},
              {"startedAt", or_null(execution.started_at)},
              {"finishedAt", or_null(execution.finished_at)},
              {"artifactPaths", execution.artifact_paths}};
}

void emit_cli_execution_started(const AppState& state, const CliExecutionRecord& execution) {
  emit_execution_event(state, "runtime:cli-execution-started", execution, cli_execution_event_payload(execution));
}

void emit_cli_execution_status(const AppState& state, const CliExecutionRecord& execution,
                               const std::optional<std::string>& reason) {
  Json payload = cli_execution_event_payload(execution);
  const bool given = reason && !is_blank(*reason);
  payload["reason"] = given ? Json(*reason) : Json(nullptr);
  payload["summary"] = given ? Json(*reason) : Json(nullptr);
  emit_execution_event(state, "runtime:cli-execution-status", execution, std::move(payload));
}

void emit_cli_execution_log(const AppState& state, const CliExecutionRecord& execution, const std::string& stream,
                            const std::string& content) {
  if (is_blank(content)) return;
  emit_execution_event(state, "runtime:cli-execution-log", execution,
                       Json{{"executionId", execution.id},
                            {"environmentId", execution.environment_id},
                            {"stream", stream},
                            {"content", content}});
}

void emit_cli_verification_finished(const AppState& state, const CliExecutionRecord& execution,
                                    const std::string& summary) {
  emit_execution_event(state, "runtime:cli-verification-finished", execution,
                       Json{{"executionId", execution.id},
                            {"status", cli_verification_status_to_value(execution.verification_status)},
                            {"summary", summary}});
}

void emit_cli_install_started(const AppState& state, const std::optional<std::string>& session_id,
                              const std::optional<std::string>& task_id, const std::optional<std::string>& runtime_id,
                              const std::string& install_id, const std::optional<std::string>& environment_id,
                              const std::string& tool_name, CliInstallMethod method, const std::string& spec) {
  emit_runtime_event(state, "runtime:cli-install-started", session_id, task_id, runtime_id, std::nullopt,
                     Json{{"installId", install_id},
                          {"environmentId", or_null(environment_id)},
                          {"toolName", tool_name},
                          {"installMethod", cli_install_method_to_value(method)},
                          {"spec", trim_text(spec)}});
}

void emit_cli_install_finished(const AppState& state, const std::optional<std::string>& session_id,
                               const std::optional<std::string>& task_id, const std::optional<std::string>& runtime_id,
                               const std::string& install_id, const std::optional<std::string>& execution_id,
                               const std::optional<std::string>& environment_id, const std::string& tool_name,
                               const std::string& status, const std::string& summary) {
  emit_runtime_event(state, "runtime:cli-install-finished", session_id, task_id, runtime_id, std::nullopt,
                     Json{{"installId", install_id},
                          {"executionId", or_null(execution_id)},
                          {"environmentId", or_null(environment_id)},
                          {"toolName", tool_name},
                          {"status", status},
                          {"summary", summary}});
}

}  // namespace zarvo
