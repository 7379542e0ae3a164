// An execution from request to stored result. Locks: the store lock, the
// registry lock and each run's process lock, never two at once; no lock is
// held while a child runs or an event is sent.
#include <signal.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <utility>

#include "app_state/store_access.h"
#include "app_state/store_save.h"
#include "app_state/workspace_lock.h"
#include "cli_runtime/cli_events.h"
#include "cli_runtime/cli_record_values.h"
#include "cli_runtime/cli_execute.h"
#include "cli_runtime/environment_modules.h"
#include "cli_runtime/cli_process.h"
#include "cli_runtime/cli_store.h"
#include "cli_runtime/environment_store.h"
#include "cli_runtime/escalations.h"
#include "cli_runtime/leading_assignments.h"
#include "cli_runtime/program_identity.h"
#include "cli_runtime/run_bounds.h"
#include "cli_runtime/run_home.h"
#include "cli_runtime/run_variables.h"
#include "cli_runtime/sandbox.h"
#include "cli_runtime/verify.h"
#include "core/atomic_file.h"
#include "core/error_output.h"
#include "core/local_program_work.h"
#include "core/paths.h"
#include "core/runtime.h"
#include "helpers/path_containment.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "logging/redaction.h"

namespace zarvo {

namespace {

constexpr auto kWatchInterval = std::chrono::milliseconds(100);
constexpr const char* kRegistryBroken = "cli background execution registry lock is poisoned";

struct CliBackgroundExecution {
  // What keeps a run's pinned copies while it may read them.
  std::shared_ptr<CliPinnedCopies> pinned;
  std::vector<CliVerifyRule> rules;
  std::shared_ptr<CliRun> run;
  std::atomic<bool> cancel_requested{false};
  std::chrono::seconds time_limit{0};  // of the whole run
  std::atomic<bool> over_time{false};
};

using Registry = std::map<std::string, std::shared_ptr<CliBackgroundExecution>>;

Guarded<Registry>& registry() {
  static auto* instance = new Guarded<Registry>(kRegistryBroken);
  return *instance;
}

void report(const std::string& text) { write_error_line(redact_text("[cli runtime] " + text, 2000)); }

Result<std::shared_ptr<CliBackgroundExecution>> lookup_background_execution(const std::string& id) {
  return registry().with([&](Registry& map) -> std::shared_ptr<CliBackgroundExecution> {
    auto it = map.find(id);
    return it == map.end() ? nullptr : it->second;
  });
}

std::optional<std::string> trimmed(const std::optional<std::string>& text) {
  if (!text || is_blank(*text)) return std::nullopt;
  return trim_text(*text);
}

// A relative working folder is taken in the active workspace (where an
// outside caller's folder was checked), never in this program's own working
// folder; an absolute one is kept. One in the workspace stays as it was
// judged: the view opens it beneath the held root, so a link the model put
// there since leads nowhere. Another is its real path when it exists.
Result<std::optional<std::string>> absolute_cwd(AppState& state, const std::optional<std::string>& given) {
  namespace fs = std::filesystem;
  std::optional<std::string> cwd = trimmed(given);
  if (!cwd) return cwd;
  fs::path path = *cwd;
  auto root = current_workspace_root(state);
  if (path.is_relative()) {
    if (!root.ok()) return std::move(root).take_error();
    path = fs::path(*root) / path;
  }
  fs::path folded = path.lexically_normal();
  if (!folded.has_filename() && folded.has_relative_path()) folded = folded.parent_path();
  if (root.ok() && real_path_lies_within(folded, *root)) return std::optional<std::string>(folded.string());
  std::error_code ec;
  fs::path real = fs::canonical(path, ec);
  return std::optional<std::string>((ec ? path.lexically_normal() : real).string());
}

Result<std::string> fail_cli_execution_launch(AppState& state, CliExecutionRecord record, const std::string& error) {
  record.status = CliExecutionStatus::kFailed;
  record.finished_at = now_millis();
  ZARVO_TRY_ASSIGN(CliExecutionRecord stored, store_cli_execution(state, std::move(record)));
  emit_cli_execution_status(state, stored, error);
  return error;
}

// The text of the bound that ended the run, if one did.
std::string limit_text_of(CliRun& run, bool over_time) {
  return over_time ? std::string(kBackgroundLimitText) : run_limit_text(run.limit_hit());
}

// A run ended by a bound failed, whatever its exit, and says which bound.
void note_limit(CliExecutionRecord& record, const std::string& limit_text) {
  if (limit_text.empty()) return;
  record.status = CliExecutionStatus::kFailed;
  if (!record.metadata.is_object()) record.metadata = Json::object();
  record.metadata["limitExceeded"] = limit_text;
}

void note_truncation(CliExecutionRecord& record, CliRun& run) {
  if (!record.metadata.is_object()) record.metadata = Json::object();
  if (run.stdout_truncated()) record.metadata["stdoutTruncated"] = true;
  if (run.stderr_truncated()) record.metadata["stderrTruncated"] = true;
}

// Verifies a stored finished record when it has rules and sends the final
// status.
Result<CliExecutionRecord> verify_and_tell(AppState& state, CliExecutionRecord record,
                                           const std::vector<CliVerifyRule>& rules, std::string reason, bool verify) {
  if (verify && !rules.empty()) {
    ZARVO_TRY_ASSIGN(CliVerificationOutcome outcome, verify_cli_execution(state, record, rules));
    emit_cli_verification_finished(state, outcome.execution, outcome.summary);
    record = std::move(outcome.execution);
    reason = outcome.summary;
  }
  emit_cli_execution_status(state, record, reason);
  return record;
}

// Stores a finished record, then verifies it and sends the final status.
Result<CliExecutionRecord> finish_record(AppState& state, CliExecutionRecord record,
                                         const std::vector<CliVerifyRule>& rules, std::string reason, bool verify) {
  ZARVO_TRY_ASSIGN(record, store_cli_execution(state, std::move(record)));
  return verify_and_tell(state, std::move(record), rules, std::move(reason), verify);
}

Result<std::optional<CliExecutionRecord>> complete_background_execution(AppState& state, CliBackgroundExecution& entry,
                                                                        std::optional<int> exit_code) {
  entry.run->join_readers();
  ZARVO_TRY_ASSIGN(std::optional<CliExecutionRecord> found, find_cli_execution(state, entry.run->execution_id));
  if (!found) return std::optional<CliExecutionRecord>();
  CliExecutionRecord record = std::move(*found);
  if (exit_code) record.exit_code = *exit_code;
  if (!record.finished_at) record.finished_at = now_millis();
  const bool cancelled = entry.cancel_requested.load() || record.status == CliExecutionStatus::kCancelled;
  record.status = cancelled                      ? CliExecutionStatus::kCancelled
                  : exit_code && *exit_code == 0 ? CliExecutionStatus::kCompleted
                                                 : CliExecutionStatus::kFailed;
  const std::string limit_text = cancelled ? std::string() : limit_text_of(*entry.run, entry.over_time.load());
  note_limit(record, limit_text);
  const bool verify = !cancelled && limit_text.empty();
  if (!verify && !entry.rules.empty()) record.verification_status = CliVerificationStatus::kSkipped;
  note_truncation(record, *entry.run);
  std::string reason = cancelled                                         ? "process cancelled"
                       : !limit_text.empty()                             ? limit_text
                       : record.status == CliExecutionStatus::kCompleted ? "process exited successfully"
                                                                         : "process exited with non-zero status";
  ZARVO_TRY_ASSIGN(CliExecutionRecord done, finish_record(state, std::move(record), entry.rules, reason, verify));
  return std::optional<CliExecutionRecord>(std::move(done));
}

void watch_background_execution(AppState* state, std::string id);

void schedule_watch(AppState* state, std::string id) {
  run_after(kWatchInterval, [state, id = std::move(id)] { watch_background_execution(state, id); });
}

// On the task pool: a look without waiting; the completion (which joins the
// readers and may verify) goes to the blocking pool.
void watch_background_execution(AppState* state, std::string id) {
  auto entry = lookup_background_execution(id);
  if (!entry.ok()) return report("failed to inspect background execution " + id + ": " + entry.error());
  if (!*entry) return;
  auto exited = (*entry)->run->process.with([](CliProcessState& process) {
    if (process.reaped) return true;
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(process.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0;
  });
  if (!exited.ok()) return report("failed to inspect background execution " + id + ": " + exited.error());
  if (!*exited) {
    CliBackgroundExecution& running = **entry;
    const auto ran = std::chrono::steady_clock::now() - running.run->started_at;
    if (running.time_limit.count() > 0 && ran > running.time_limit && !running.over_time.exchange(true)) {
      if (Status killed = running.run->kill_all(); !killed.ok())
        report("failed to end background execution " + id + " at its time limit: " + killed.error());
    }
    return schedule_watch(state, std::move(id));
  }
  spawn_blocking([state, id] {
    auto polled = poll_cli_execution(*state, id);
    if (!polled.ok()) report("failed to refresh background execution " + id + ": " + polled.error());
  });
}

Status launch_background(AppState& state, const CliExecutionRecord& record, const std::vector<CliVerifyRule>& rules,
                         std::shared_ptr<CliRun> run, std::chrono::seconds time_limit,
                         std::shared_ptr<CliPinnedCopies> pinned) {
  auto entry = std::make_shared<CliBackgroundExecution>();
  entry->pinned = std::move(pinned);
  entry->rules = rules;
  entry->run = std::move(run);
  entry->time_limit = time_limit;
  auto inserted = registry().with([&](Registry& map) { map[record.id] = entry; });
  if (!inserted.ok()) {
    (void)entry->run->kill_all();
    entry->run->wait_until_exit(std::chrono::seconds(5));
    (void)entry->run->try_finish();
    entry->run->join_readers();
    return make_error(kRegistryBroken);
  }
  emit_cli_execution_status(state, record, std::string("process running in background"));
  entry->run->go_live();
  schedule_watch(&state, record.id);
  return ok_status();
}

// What a run needs that the host shell's variables do not decide, made
// while the shell is read: its bounds, its id, its log folder and emptied
// log files, and its control group. What it made goes again unless the run
// is launched: a run that waits for an escalation (or fails first) leaves
// no log files and no group.
struct RunGround {
  explicit RunGround(AppState& state) : bounds(cli_run_bounds_setting(state)), id(new_cli_execution_id()) {
    logs = cli_execution_log_paths(id);
    if (!logs.ok()) return;
    emptied = reset_log_files(logs->first, logs->second);
    // The new files' names go to the disk here, beside the shell, and not
    // with the flush of the run's record that its answer waits for: on a
    // busy disk a flush that carries new files in its commit takes several
    // times as long. The logs themselves are never flushed; a failure here
    // loses nothing.
    if (emptied.ok()) (void)sync_folder_entries(std::filesystem::path(logs->first).parent_path());
    if (bounds.ok()) group = make_cli_run_group(bounds->limits);
  }
  ~RunGround() {
    if (launched) return;
    remove_cli_run_group(group);
    if (!logs.ok() || !emptied.ok()) return;
    std::error_code ec;
    std::filesystem::remove(logs->first, ec);
    std::filesystem::remove(logs->second, ec);
  }
  RunGround(const RunGround&) = delete;
  RunGround& operator=(const RunGround&) = delete;

  Result<CliRunBounds> bounds;
  std::string id;
  Result<std::pair<std::string, std::string>> logs = Error{"cli execution log paths not made"};
  Status emptied;
  CliRunGroup group;
  // The launch was tried: its files and group are the run's.
  bool launched = false;
};

// A log event names the run alone: the sink keeps only what names it.
CliOutputSink event_sink(AppState& state, const CliExecutionRecord& record) {
  CliExecutionRecord names;
  names.id = record.id;
  names.session_id = record.session_id;
  names.task_id = record.task_id;
  names.runtime_id = record.runtime_id;
  names.environment_id = record.environment_id;
  return [state = &state, names = std::move(names)](const std::string& stream, const std::string& text) {
    emit_cli_execution_log(*state, names, stream, text);
  };
}

// The requests of runs that wait for an approval, as they were judged, by
// execution id, oldest first; in memory only, since their variables may
// hold secrets that no record keeps.
constexpr size_t kWaitingRequestsKept = 256;
using WaitingRequests = std::vector<std::pair<std::string, CliExecuteRequest>>;

Guarded<WaitingRequests>& waiting_requests() {
  static auto* instance = new Guarded<WaitingRequests>("cli waiting request lock is poisoned");
  return *instance;
}

void keep_waiting_request(const std::string& id, const CliExecuteRequest& request) {
  (void)waiting_requests().with([&](WaitingRequests& kept) {
    if (kept.size() >= kWaitingRequestsKept) kept.erase(kept.begin());
    kept.emplace_back(id, request);
  });
}

}  // namespace

Result<CliExecutionRecord> cli_execute(AppState& state, const CliExecuteRequest& given,
                                       std::chrono::milliseconds foreground_limit, CliLastRecordWrite last_write) {
  CliExecuteRequest request = given;
  ZARVO_TRY_ASSIGN(request.cwd, absolute_cwd(state, request.cwd));
  if (!request.execution_mode) {
    ZARVO_TRY_ASSIGN(request.execution_mode, cli_execution_mode_setting(state));
  }
  // "unrestricted" is the user's choice for their own agent: work a local
  // program started (its own calls, a turn it sent and what that turn runs)
  // stays in the sandbox, and what it needs beyond waits for the user.
  request.from_local_program = request.from_local_program || doing_local_program_work();
  if (request.from_local_program && request.execution_mode == CliExecutionMode::kUnrestricted)
    request.execution_mode = CliExecutionMode::kHostCompatible;
  if (request.argv.empty()) return make_error("cli execute requires at least one argv token");
  // "LANG=C sort x": the assignments taken as env takes them, or refused.
  ZARVO_TRY_ASSIGN(request.argv, read_leading_assignments(request.argv));
  CliEnvironmentQuery query;
  query.environment_id = request.environment_id;
  query.tool_id = request.tool_id;
  query.task_id = request.task_id;
  query.isolate = request.task_id.has_value();
  if (request.task_id) query.scope = CliEnvironmentScope::kTaskEphemeral;
  else if (trimmed(request.cwd)) query.scope = CliEnvironmentScope::kWorkspaceLocal;
  // One read of the host shell serves the run and its environment; what its
  // variables do not decide is made beside it (on a pool thread, so the
  // shell starts at once; none of it changes the store).
  std::optional<HostShellEnvSnapshot> read_host;
  std::optional<Result<CliEnvironmentPlan>> plan;
  std::optional<RunGround> ground;
  run_beside(
      [&] {
        plan.emplace(plan_tool_environment(state, query));
        ground.emplace(state);
      },
      [&] { read_host.emplace(read_host_shell_env(state)); });
  const HostShellEnvSnapshot& host = *read_host;
  ZARVO_TRY_ASSIGN(CliEnvironmentPlan planned, std::move(*plan));
  // A stored environment's runtimes are looked up again while the command
  // runs (nothing of the run reads them); a new environment is stored first.
  std::optional<CliEnvironmentDraft> refresh;
  if (planned.draft && planned.draft->stored) refresh = std::exchange(planned.draft, std::nullopt);
  ZARVO_TRY_ASSIGN(CliEnvironmentResolution resolution, finish_tool_environment(state, std::move(planned), host));
  auto refresh_environment = [&]() -> Status {
    if (!refresh) return ok_status();
    auto stored = store_cli_environment_draft(state, *std::exchange(refresh, std::nullopt), host);
    if (!stored.ok()) return Error{stored.error()};
    return ok_status();
  };
  ZARVO_TRY_ASSIGN(CliRunBounds bounds, std::move(ground->bounds));
  const CliEnvironmentRecord& environment = resolution.environment;
  const std::string id = ground->id;
  ZARVO_TRY_ASSIGN(auto logs, ground->logs);
  EffectiveEnvironment effective = build_effective_environment(host, &environment, &request.env);
  const std::string cwd = trimmed(request.cwd).value_or(environment.root_path);
  // The environment's own modules are judged only for a command that names
  // one of its tools: no approved run gets them (its folders are the
  // agent's to write), so any other command is judged without them.
  const CliVariables judged = names_environment_tool(request.argv, environment)
                                  ? effective.vars
                                  : without_environment_modules(effective.vars, environment);
  ZARVO_TRY_ASSIGN(CliPolicyDecision decision,
                   apply_cli_escalation_policy(state, id, request, environment, cwd, &judged));
  auto pinned = std::make_shared<CliPinnedCopies>();
  if (decision.pinned) pinned->hold = decision.pinned->hold;
  const CliSandboxPolicy sandbox =
      build_sandbox_policy(request, environment, cwd, effective.vars, decision.permissions);
  // The command gets the base variables, the listed ones and its own; the
  // proxies only when it may reach the network.
  CliVariables passed = effective.vars;
  const bool network = !sandbox_is_confined(sandbox) || sandbox.allow_network;
  const std::vector<std::string> dropped =
      keep_run_variables(passed, bounds.passed_variables, network, &request.env, environment.root_path);

  CliExecutionRecord record;
  record.id = id;
  record.session_id = cli_session_key(request.session_id);
  record.task_id = request.task_id;
  record.runtime_id = request.runtime_id;
  record.tool_id = request.tool_id;
  record.environment_id = environment.id;
  record.command = request.argv;
  record.cwd = cwd;
  record.status = decision.proceed ? CliExecutionStatus::kRunning : CliExecutionStatus::kAwaitingEscalation;
  record.stdout_path = logs.first;
  record.stderr_path = logs.second;
  record.started_at = now_millis();
  // The record with what it says of the run's ground (its sandbox,
  // variables, host shell), stored and told; for a run that starts, once its
  // child has started: nothing of it reaches the child.
  auto store_started = [&]() -> Status {
    Json metadata = execution_log_metadata(logs.first, logs.second);
    if (decision.escalation) {
      metadata["escalationId"] = decision.escalation->id;
      metadata["escalationStatus"] = cli_enum_text(decision.escalation->status);
      if (decision.approved) {
        metadata["approvedByEscalationId"] = decision.escalation->id;
        const Json& scope =
            decision.escalation->metadata.is_object() && decision.escalation->metadata.contains("approvedScope")
                ? decision.escalation->metadata["approvedScope"]
                : Json(nullptr);
        metadata["approvedScope"] = scope;
      }
    }
    metadata["sandbox"] = sandbox_policy_to_value(sandbox);
    metadata["effectiveEnvironment"] = effective_environment_to_value(effective);
    metadata["hostShell"] = host_shell_env_to_value(host);
    metadata["droppedVariableNames"] = dropped;
    if (request.from_local_program) metadata["startedByLocalProgram"] = true;
    record.metadata = std::move(metadata);
    ZARVO_TRY_ASSIGN(record, store_cli_execution(state, std::move(record)));
    emit_cli_execution_started(state, record);
    return ok_status();
  };

  if (!decision.proceed) {
    keep_waiting_request(id, request);
    ZARVO_TRY_STATUS(store_started());
    emit_cli_execution_status(state, record, std::string("cli escalation required before command can continue"));
    if (decision.escalation) emit_cli_escalation_requested(state, record, *decision.escalation);
    ZARVO_TRY_STATUS(refresh_environment());
    return record;
  }
  if (!ground->emptied.ok()) {
    ZARVO_TRY_STATUS(store_started());
    return Error{ground->emptied.error()};
  }

  CliLaunch launch;
  launch.argv = request.argv;
  // A granted script runs from the copy its digest was taken over, which
  // the sandbox cannot change: a rewrite after the check changes nothing.
  if (decision.pinned && decision.pinned->word < launch.argv.size())
    launch.argv[decision.pinned->word] = decision.pinned->copy;
  // Nor is a granted program's word looked up again: the run is handed the
  // file the approval named.
  for (const auto& [word, file] : decision.programs)
    if (word < launch.argv.size()) launch.argv[word] = file;
  // A run given more than its sandbox finds its programs and modules only
  // where no confined run writes (a folder the command may write is dropped
  // from PATH and PYTHONPATH), and gets a home of its own, empty, so no
  // configuration left in a home is read. Nor does it leave compiled Python
  // beside its scripts: those are code the grant's fingerprint covers, and
  // their appearing would ask again.
  if (decision.approved) {
    auto home = give_approved_run_variables(state, passed, environment, cwd, decision, id);
    if (!home.ok()) {
      ZARVO_TRY_STATUS(store_started());
      ZARVO_TRY_ASSIGN(std::string text, fail_cli_execution_launch(state, record, home.error()));
      return make_error(text);
    }
    pinned->home = std::move(*home);
  }
  launch.env = std::move(passed);
  launch.cwd = cwd;
  launch.limits = bounds.limits;
  launch.group_made = ground->group;
  if (sandbox_is_confined(sandbox)) {
    SandboxView view;
    view.held_roots = cli_view_roots(state, environment.root_path);
    view.trusted_links = cli_view_trusted_links(state);
    view.allow_network = sandbox.allow_network;
    view.read_paths = sandbox.allow_read_paths;
    if (!decision.pinned_folder.empty()) view.read_paths.push_back(decision.pinned_folder);
    view.write_paths = sandbox.allow_write_paths;
    if (pinned->home) view.write_paths.push_back(pinned->home->path.string());
    view.cwd = cwd;
    // The store, keys and sign-in stay out of reach even when a listed
    // folder holds the data folder (the run's own folders in it stay).
    view.hidden_paths = {app_data_dir().string()};
    view.read_only_paths = workspace_data_kept_from_runs(state);
    view.sealed_paths = workspace_spaces_sealed_from_runs(state);
    view.masked_files = workspace_locks_in(view.read_only_paths);
    view.writable_in_kept = request.app_job_folders;
    launch.sandbox = std::move(view);
  }
  ground->launched = true;
  // This thread reads a foreground run's output and watches its bounds
  // while it waits; a run that goes on in the background hands both to
  // threads of their own.
  const CliOutputReading reading =
      request.use_pty ? CliOutputReading::kReaderThreads : CliOutputReading::kWaitingThread;
  // The child starts first; its record is made, stored and told while it
  // runs. No output is sent before that: the waiting thread reads nothing
  // yet, and the readers of a run started for them are not live.
  auto started = start_cli_run(id, launch, logs.first, logs.second, event_sink(state, record), false, reading);
  if (const Status stored = store_started(); !stored.ok()) {
    if (started.ok()) (void)(*started)->kill_all();
    return Error{stored.error()};
  }
  // Only a broken store lock fails it, which fails the run's own stores
  // too; it is answered once the run is in hand.
  const Status refreshed = refresh_environment();
  // What only the start and the record needed goes while the child runs,
  // not once it has ended.
  read_host.reset();
  effective = EffectiveEnvironment{};
  launch = CliLaunch{};
  if (!started.ok()) {
    ZARVO_TRY_ASSIGN(std::string text, fail_cli_execution_launch(state, record, started.error()));
    return make_error(text);
  }
  std::shared_ptr<CliRun> run = std::move(*started);
  if (request.use_pty || !run->read_until_exit(foreground_limit)) {
    run->hand_to_threads();
    ZARVO_TRY_STATUS(
        launch_background(state, record, request.verification_rules, run, bounds.background_limit, pinned));
    ZARVO_TRY_STATUS(refreshed);
    return record;
  }

  ZARVO_TRY_ASSIGN(std::optional<CliProcessState> ended, run->try_finish());
  run->join_readers();
  if (auto failed = run->log_error()) {
    ZARVO_TRY_ASSIGN(std::string text, fail_cli_execution_launch(state, record, *failed));
    return make_error(text);
  }
  record.finished_at = now_millis();
  if (ended && ended->exit_code) record.exit_code = *ended->exit_code;
  const bool success = record.exit_code && *record.exit_code == 0;
  record.status = success ? CliExecutionStatus::kCompleted : CliExecutionStatus::kFailed;
  const std::string limit_text = limit_text_of(*run, false);
  note_limit(record, limit_text);
  if (!limit_text.empty() && !request.verification_rules.empty())
    record.verification_status = CliVerificationStatus::kSkipped;
  note_truncation(record, *run);
  const std::string reason = !limit_text.empty() ? limit_text
                             : success           ? "process exited successfully"
                                                 : "process exited with non-zero status";
  // The record is stored first: its write can go on while the run's output
  // and status are sent.
  ZARVO_TRY_ASSIGN(record, store_cli_execution(state, std::move(record)));
  if (last_write == CliLastRecordWrite::kAtOnce) hurry_store_writer(state);
  run->send_logged_pieces();
  ZARVO_TRY_ASSIGN(record,
                   verify_and_tell(state, std::move(record), request.verification_rules, reason, limit_text.empty()));
  ZARVO_TRY_STATUS(refreshed);
  return record;
}

std::optional<CliExecuteRequest> take_waiting_cli_request(const std::string& execution_id) {
  auto taken = waiting_requests().with([&](WaitingRequests& kept) -> std::optional<CliExecuteRequest> {
    auto it = std::find_if(kept.begin(), kept.end(), [&](const auto& entry) { return entry.first == execution_id; });
    if (it == kept.end()) return std::nullopt;
    CliExecuteRequest request = std::move(it->second);
    kept.erase(it);
    return request;
  });
  return taken.ok() ? std::move(*taken) : std::nullopt;
}

Result<std::optional<CliExecutionRecord>> poll_cli_execution(AppState& state, const std::string& execution_id) {
  ZARVO_TRY_ASSIGN(std::shared_ptr<CliBackgroundExecution> entry, lookup_background_execution(execution_id));
  if (!entry) return std::optional<CliExecutionRecord>();
  ZARVO_TRY_ASSIGN(std::optional<CliProcessState> ended, entry->run->try_finish());
  if (!ended) return std::optional<CliExecutionRecord>();
  ZARVO_TRY_ASSIGN(bool removed, registry().with([&](Registry& map) {
    auto it = map.find(execution_id);
    if (it == map.end() || it->second != entry) return false;
    map.erase(it);
    return true;
  }));
  if (!removed) return std::optional<CliExecutionRecord>();
  return complete_background_execution(state, *entry, ended->exit_code);
}

Result<CliExecutionRecord> cancel_cli_execution(AppState& state, const std::string& execution_id) {
  ZARVO_TRY_ASSIGN(std::optional<CliExecutionRecord> found, find_cli_execution(state, execution_id));
  if (!found) return make_error("cli execution not found: " + execution_id);
  CliExecutionRecord record = std::move(*found);
  switch (record.status) {
    case CliExecutionStatus::kCompleted:
    case CliExecutionStatus::kFailed:
    case CliExecutionStatus::kCancelled: return record;
    case CliExecutionStatus::kPending:
    case CliExecutionStatus::kAwaitingEscalation: {
      record.status = CliExecutionStatus::kCancelled;
      record.finished_at = now_millis();
      ZARVO_TRY_ASSIGN(record, store_cli_execution(state, std::move(record)));
      emit_cli_execution_status(state, record, std::string("process cancelled before start"));
      return record;
    }
    case CliExecutionStatus::kRunning: break;
  }
  ZARVO_TRY_ASSIGN(std::shared_ptr<CliBackgroundExecution> entry, lookup_background_execution(execution_id));
  if (!entry) return make_error("cli execution is not registered as a cancellable background task");
  entry->cancel_requested.store(true);
  ZARVO_TRY_STATUS(entry->run->kill_all());
  record.status = CliExecutionStatus::kCancelled;
  record.finished_at = now_millis();
  if (!entry->rules.empty()) record.verification_status = CliVerificationStatus::kSkipped;
  ZARVO_TRY_ASSIGN(record, store_cli_execution(state, std::move(record)));
  emit_cli_execution_status(state, record, std::string("process cancellation requested"));
  (void)poll_cli_execution(state, execution_id);
  ZARVO_TRY_ASSIGN(std::optional<CliExecutionRecord> again, find_cli_execution(state, execution_id));
  if (!again) return make_error("cli execution not found: " + execution_id);
  return std::move(*again);
}

Result<size_t> list_active_cli_executions() {
  auto count = registry().with([](Registry& map) { return map.size(); });
  if (!count.ok()) return make_error("active cli execution registry is poisoned");
  return *count;
}

void end_cli_executions_at_exit() {
  // The entries are taken under the registry lock and ended after it, so no
  // process lock is taken while it is held.
  auto entries = registry().with([](Registry& map) {
    std::vector<std::shared_ptr<CliBackgroundExecution>> out;
    for (auto& [id, entry] : map) out.push_back(entry);
    return out;
  });
  if (!entries.ok()) return;
  for (auto& entry : *entries) (void)entry->run->kill_all();
}

Status fail_interrupted_cli_executions(AppState& state) {
  // The copies pinned for runs of the last start are no run's now.
  std::error_code ec;
  std::filesystem::remove_all(cli_pinned_folder(), ec);
  remove_left_cli_run_homes();
  auto changed = change_store(state, [](AppStore& store) {
    StoreChange<size_t> out{0, false};
    const int64_t now = now_millis();
    for (auto& record : store_list<CliExecutionRecord>(store)) {
      if (record.status != CliExecutionStatus::kRunning) continue;
      record.status = CliExecutionStatus::kFailed;
      if (!record.finished_at) record.finished_at = now;
      ++out.value;
      out.changed = true;
    }
    return out;
  });
  if (!changed.ok()) return Error{changed.error()};
  return ok_status();
}

}  // namespace zarvo
