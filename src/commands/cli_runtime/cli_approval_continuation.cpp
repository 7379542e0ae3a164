// Running an approved command and telling its session.
#include "commands/cli_runtime/cli_approval_continuation.h"

#include <chrono>
#include <optional>
#include <string>
#include <thread>

#include "app_state/session_lookup.h"
#include "app_state/store_access.h"
#include "chat/chat_generation.h"
#include "chat/chat_send_runs.h"
#include "cli_runtime/cli_events.h"
#include "cli_runtime/cli_execute.h"
#include "cli_runtime/cli_execution_snapshot.h"
#include "cli_runtime/cli_record_values.h"
#include "cli_runtime/cli_status_values.h"
#include "cli_runtime/cli_store.h"
#include "cli_runtime/escalations.h"
#include "core/runtime.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "logging/host_log.h"

namespace zarvo {

namespace {

// What the model is shown of the run's output.
constexpr size_t kToldOutputChars = 6000;
// How long the follow-up waits for a turn still running in the session.
constexpr std::chrono::seconds kTurnWaitLimit{120};

bool started_by_local_program(const CliExecutionRecord& run) {
  const Json* mark = find_member(run.metadata, "startedByLocalProgram");
  return mark && mark->is_boolean() && mark->get<bool>();
}

CliExecuteRequest request_of(const CliExecutionRecord& waiting) {
  CliExecuteRequest request;
  if (waiting.session_id != cli_session_key(std::nullopt)) request.session_id = waiting.session_id;
  request.task_id = waiting.task_id;
  request.runtime_id = waiting.runtime_id;
  if (!waiting.environment_id.empty()) request.environment_id = waiting.environment_id;
  request.tool_id = waiting.tool_id;
  request.argv = waiting.command;
  if (!waiting.cwd.empty()) request.cwd = waiting.cwd;
  // It runs as the mode the waiting run was given (a caller from outside
  // stays confined), never as whatever the setting says now.
  if (const Json* sandbox = find_member(waiting.metadata, "sandbox"))
    if (const Json* mode = find_member(*sandbox, "mode"))
      if (auto read = deserialize_cli_execution_mode(*mode); read.ok()) request.execution_mode = *read;
  request.from_local_program = started_by_local_program(waiting);
  // The variables and verification rules the approval covered run with it.
  if (std::optional<CliExecuteRequest> asked = take_waiting_cli_request(waiting.id)) {
    request.env = std::move(asked->env);
    request.verification_rules = std::move(asked->verification_rules);
  }
  return request;
}

std::string joined_command(const std::vector<std::string>& argv) {
  std::string out;
  for (const std::string& word : argv) out += (out.empty() ? "" : " ") + word;
  return out;
}

// The execution that waited ends as the run did.
void settle_waiting(AppState& state, const CliExecutionRecord& waiting, const CliExecutionRecord& ran) {
  auto current = find_cli_execution(state, waiting.id);
  if (!current.ok() || !*current) return;
  CliExecutionRecord settled = **current;
  settled.status = ran.status;
  settled.exit_code = ran.exit_code;
  settled.finished_at = ran.finished_at;
  if (!settled.metadata.is_object()) settled.metadata = Json::object();
  settled.metadata["continuedByExecutionId"] = ran.id;
  auto stored = store_cli_execution(state, std::move(settled));
  if (stored.ok()) emit_cli_execution_status(state, *stored, "approved command ran as " + ran.id);
}

std::string outcome_text(const AppState& state, const CliExecutionRecord& ran) {
  std::string text = "用户已批准此前等待审批的命令，它已在批准后运行一次。\n命令：" + joined_command(ran.command) +
                     "\n状态：" + cli_execution_status_to_value(ran.status).get<std::string>();
  if (ran.exit_code) text += "，退出码 " + std::to_string(*ran.exit_code);
  if (ran.status == CliExecutionStatus::kRunning)
    text += "\n它仍在后台运行，可用 executionId \"" + ran.id + "\" 查询结果。";
  auto snapshot = load_cli_execution_snapshot(state, ran.id, kToldOutputChars);
  if (snapshot.ok() && *snapshot) {
    if (!is_blank((*snapshot)->stdout_text)) text += "\n标准输出：\n" + (*snapshot)->stdout_text;
    if (!is_blank((*snapshot)->stderr_text)) text += "\n标准错误：\n" + (*snapshot)->stderr_text;
  }
  text += "\n请根据这个结果继续回答用户。";
  return text;
}

bool is_chat_session(const AppState& state, const std::string& session_id) {
  auto found =
      with_store(state, [&](const AppStore& store) { return find_chat_session(store, session_id) != nullptr; });
  return found.ok() && *found;
}

// A turn still running in the session ends first; the follow-up never runs
// beside it.
bool wait_for_quiet_session(const AppState& state, const std::string& session_id) {
  const auto deadline = std::chrono::steady_clock::now() + kTurnWaitLimit;
  while (true) {
    auto running = find_active_chat_run(state, session_id);
    if (!running.ok()) return false;
    if (!*running) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

void tell_session(AppState& state, const std::string& session_id, const CliExecutionRecord& ran,
                  bool from_local_program) {
  if (!wait_for_quiet_session(state, session_id)) {
    log_trace(&state, "[cli][approval] " + session_id + ": the session's turn did not end; the outcome was not told");
    return;
  }
  // The follow-up belongs to the turn that asked: a local program's stays its.
  ChatGenerationRequest request(WorkOrigin::of(from_local_program));
  request.message = outcome_text(state, ran);
  request.display_content = request.message;
  request.session_id = session_id;
  // The reply is the session's; the note to the model is not the person's message.
  request.persist_user_message = false;
  request.kind = ChatGenerationKind::ChatSend;
  auto told = run_chat_generation(&state, state, request);
  if (!told.ok()) log_trace(&state, "[cli][approval] " + session_id + ": " + told.error());
}

}  // namespace

void continue_approved_execution(AppState& state, const CliExecutionRecord& waiting) {
  // Only a command the agent's shell tool ran in a chat: a run started from
  // the 命令行 view or a channel is run again by its caller.
  if (!waiting.tool_id || !is_chat_session(state, waiting.session_id)) return;
  spawn_blocking_in(state.detached_work, [&state, waiting] {
    auto ran = cli_execute(state, request_of(waiting), kShellForegroundLimit);
    if (!ran.ok()) {
      log_trace(&state, "[cli][approval] " + waiting.id + ": " + ran.error());
      return;
    }
    // Without a grant that fits, the run asked again and waits as before.
    if (ran->status == CliExecutionStatus::kAwaitingEscalation) return;
    settle_waiting(state, waiting, *ran);
    tell_session(state, waiting.session_id, *ran, started_by_local_program(waiting));
  });
}

}  // namespace zarvo
