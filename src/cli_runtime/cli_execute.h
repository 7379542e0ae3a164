// Running one command line through the CLI runtime: the request a caller
// hands over, the run from request to stored result (environment, policy
// and escalation, confined launch, logs and events, verification), the
// registry of background runs, polling and cancelling them.
#pragma once

#include <chrono>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "records/cli_records.h"

namespace zarvo {

struct AppState;

// Read from a channel payload by the record layer, in the object form or in
// the positional form (the fields in declared order); every field defaults.
struct CliExecuteRequest {
  std::optional<std::string> session_id;
  std::optional<std::string> task_id;
  std::optional<std::string> runtime_id;
  std::optional<std::string> environment_id;
  std::optional<std::string> tool_id;
  std::optional<CliExecutionMode> execution_mode;  // none: the "cli_runtime_execution_mode" setting decides
  std::vector<std::string> argv;
  std::optional<std::string> cwd;
  bool use_pty = false;  // true: a background run from the start
  std::vector<CliVerifyRule> verification_rules;
  std::map<std::string, std::string> env;
  // The names in `env` the app itself set for the run (an install's caches
  // and HOME in its environment's folder), not the request's own: they
  // still weigh on the grant, but the card does not list them as words of
  // the request. No payload names them.
  std::vector<std::string> app_env_names;
  // Folders the app itself made for this run inside its own workspace data
  // (a transcription's job folder), which stay writable where the rest of
  // that data is only read. Set by the app's own callers only: no payload
  // names them.
  std::vector<std::string> app_job_folders;
  // Paths a caller of the app's own shows the run beside its folders (the
  // local package an install was named by the person), by their real
  // paths: read-only, or writable. No payload names them.
  std::vector<std::string> app_read_paths;
  std::vector<std::string> app_write_paths;
  // A local program (a caller of the assistant daemon) started the work
  // that asks: never read from a payload. Such a run is confined however
  // loose the user's setting, and its approval card says who asked.
  bool from_local_program = false;
  // The person started it from the window's 安装 (the run of their own
  // install): its card says so and nothing of the assistant. Set by the
  // install channel for the window's caller only; no payload names it.
  bool persons_install = false;

  static constexpr std::string_view record_name = "CliExecuteRequest";
  static constexpr bool record_defaults = true;
  template <class Self = CliExecuteRequest>
  static constexpr auto record_fields() {
    return std::tuple{
        field("sessionId", &Self::session_id),
        field("taskId", &Self::task_id),
        field("runtimeId", &Self::runtime_id),
        field("environmentId", &Self::environment_id),
        field("toolId", &Self::tool_id),
        field("executionMode", &Self::execution_mode),
        field("argv", &Self::argv),
        field("cwd", &Self::cwd),
        field("usePty", &Self::use_pty),
        field("verificationRules", &Self::verification_rules),
        field("env", &Self::env),
    };
  }
};

// The foreground bounds of the runtime's callers.
inline constexpr std::chrono::milliseconds kShellForegroundLimit{120'000};
inline constexpr std::chrono::milliseconds kInstallForegroundLimit{900'000};

// When a foreground run's last record is written: with the store's other
// changes, or at once while the run's last events are sent (for a caller
// that waits for it on the disk next).
enum class CliLastRecordWrite { kWithOthers, kAtOnce };

// The stored execution record of the request, or the failure's text ("cli
// execute requires at least one argv token" for an empty argv). A foreground
// run still running at `foreground_limit` goes on in the background and the
// call answers its "running" record.
Result<CliExecutionRecord> cli_execute(AppState& state, const CliExecuteRequest& request,
                                       std::chrono::milliseconds foreground_limit = kShellForegroundLimit,
                                       CliLastRecordWrite last_write = CliLastRecordWrite::kWithOthers);

// The request of a run that waited for an approval, as the approval judged
// it (its variables and verification rules among it), for the run the
// approval lets go on; taken once. Kept in memory only, its variables may
// hold secrets: after a restart there is none, and a run made without them
// asks again.
std::optional<CliExecuteRequest> take_waiting_cli_request(const std::string& execution_id);

// None while it runs (or once another poll completed it); the completed
// record from the one poll that sees it ended.
Result<std::optional<CliExecutionRecord>> poll_cli_execution(AppState& state, const std::string& execution_id);

// Ends every process of a running background execution.
Result<CliExecutionRecord> cancel_cli_execution(AppState& state, const std::string& execution_id);

// The number of running background executions, or "active cli execution
// registry is poisoned".
Result<size_t> list_active_cli_executions();

// At the program's end: every background run is ended.
void end_cli_executions_at_exit();

// At start-up: an execution still stored "running" (its process ended with
// an earlier run of the program) becomes "failed" with `finishedAt`, and
// the scripts pinned for the runs of that start go.
Status fail_interrupted_cli_executions(AppState& state);

}  // namespace zarvo
