// Manual runs of the runner's scheduled and long-cycle tasks.
#include "commands/torvane/manual_runs.h"

#include <cstdio>
#include <utility>

#include "app_state/app_store.h"
#include "app_state/job_definition_index.h"
#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "core/runtime.h"
#include "events/runtime_events.h"
#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "records/torvane_records.h"
#include "scheduler/job_definitions.h"
#include "scheduler/job_operations.h"
#include "scheduler/job_queue.h"
#include "scheduler/job_runs.h"
#include "scheduler/runner_status_event.h"
#include "torvane/torvane_sessions.h"

namespace zarvo {

namespace {

struct ManualRunKind {
  std::string_view source_kind;
  std::string_view trigger;
  std::string_view definition_gone;
  std::string_view checkpoint_summary;
  std::string_view failure_line;
  std::string (*instruction)(const Json& payload);
};

std::string text_member(const Json& payload, std::string_view key) {
  const Json* value = find_member(payload, key);
  return value && value->is_string() ? value->get<std::string>() : std::string();
}

std::string scheduled_instruction(const Json& payload) { return text_member(payload, "prompt"); }
std::string long_cycle_instruction(const Json& payload) {
  return "目标：" + text_member(payload, "objective") + "\n\n当前轮执行指令：" + text_member(payload, "stepPrompt");
}

constexpr ManualRunKind kScheduled{"scheduled",
                                   "manual-scheduled-now",
                                   "未找到定时任务定义",
                                   "Manual scheduled task execution enqueued",
                                   "[torvane][manual-run] scheduled execution failed: ",
                                   scheduled_instruction};
constexpr ManualRunKind kLongCycle{"long_cycle",
                                   "manual-long-cycle-now",
                                   "未找到长期任务定义",
                                   "Manual long-cycle execution enqueued",
                                   "[torvane][manual-run] long-cycle execution failed: ",
                                   long_cycle_instruction};

struct QueuedRun {
  std::string execution_id;
  std::string definition_id;
  std::string source_task_id;
  std::string title;
  std::string instruction;
};

// Under the store lock: the definitions brought up to date, then one queued
// execution; nothing is saved when it fails.
Result<QueuedRun> enqueue_run_now(AppState& state, const ManualRunKind& kind, const std::string& id) {
  auto queued = change_store(state, [&](AppStore& store) -> StoreChange<Result<QueuedRun>> {
    sync_job_definitions(store);
    auto definition_id = find_task_id_by_owner(std::as_const(store), kind.source_kind, id);
    if (!definition_id.ok()) return {Error{definition_id.error()}, false};
    const bool in_step = job_definitions_synced_one_per_task(store);
    auto execution_id = enqueue_manual_job_run(store, *definition_id, std::string(kind.trigger), now_millis());
    if (!execution_id.ok()) return {Error{execution_id.error()}, false};
    // The queued run stamped its definition alone: only that one is brought
    // in step again.
    const TorvaneJobDefinitionRecord* queued_for = find_job_definition(std::as_const(store), *definition_id);
    if (queued_for && queued_for->source_kind && queued_for->source_task_id) {
      const std::string source_kind = *queued_for->source_kind, source_task = *queued_for->source_task_id;
      sync_job_definition_of_task(store, in_step, source_kind, source_task);
    }
    const TorvaneJobDefinitionRecord* definition = find_job_definition(std::as_const(store), *definition_id);
    if (!definition) return {Error{std::string(kind.definition_gone)}, false};
    return {QueuedRun{*execution_id, definition->id, definition->source_task_id.value_or(id), definition->title,
                      kind.instruction(definition->payload)}};
  });
  if (!queued.ok()) return Error{queued.error()};
  return std::move(*queued);
}

void run_manual_execution(AppState& state, const ManualRunKind& kind, const std::string& execution_id) {
  auto ran = run_job_execution(state, execution_id);
  if (!ran.ok()) std::fprintf(stderr, "%s%s\n", std::string(kind.failure_line).c_str(), ran.error().c_str());
  (void)change_store(state, [](AppStore& store) {
    sync_job_definitions(store);
    return true;
  });
  send_torvane_runner_status_soon(state);
}

Result<Json> run_task_now(AppState& state, const Json& payload, const ManualRunKind& kind) {
  std::string id = json_text(payload, "taskId");
  ZARVO_TRY_ASSIGN(QueuedRun run, enqueue_run_now(state, kind, id));
  ZARVO_TRY_ASSIGN(std::string session, ensure_torvane_automation_session(state, std::string(kind.source_kind),
                                                                          run.source_task_id, run.title));
  session = trim_text(session);
  std::string instruction = trim_text(run.instruction);
  std::string execution_id = trim_text(run.execution_id);
  if (!session.empty() && !instruction.empty() && !execution_id.empty())
    ZARVO_TRY_STATUS(record_torvane_automation_user_message(state, session, execution_id, instruction));
  emit_runtime_checkpoint(state, run.execution_id, run.definition_id, "task.enqueued",
                          std::string(kind.checkpoint_summary),
                          Json{{"executionId", run.execution_id},
                               {"sourceTaskId", id},
                               {"definitionId", run.definition_id},
                               {"trigger", kind.trigger},
                               {"sessionId", session}});
  spawn_blocking_in(state.detached_work, [&state, &kind, execution_id = run.execution_id] {
    run_manual_execution(state, kind, execution_id);
  });
  send_torvane_runner_status_soon(state);
  // The run is told by its status word; "queued" stays for the callers that
  // read the earlier answer.
  return Json{{"success", true},
              {"executionId", run.execution_id},
              {"sessionId", session},
              {"run", Json{{"status", "queued"}, {"queued", true}, {"sessionId", session}}}};
}

}  // namespace

Result<std::string> find_task_id_by_owner(const AppStore& store, std::string_view source_kind, const std::string& id) {
  const auto& definitions = store_list<TorvaneJobDefinitionRecord>(store);
  if (auto at = job_definition_position(store, id)) {
    if (definitions[*at].source_kind == source_kind) return id;
    // The id is held twice: a later one may be of this kind.
    for (size_t i = *at + 1; i < definitions.size(); ++i)
      if (definitions[i].id == id && definitions[i].source_kind == source_kind) return id;
  }
  if (auto at = job_definition_source_position(store, source_kind, id)) return definitions[*at].id;
  return Error{"任务未找到", ErrorKind::NotFound};
}

Status record_torvane_automation_user_message(AppState& state, const std::string& session_id,
                                              const std::string& execution_id, const std::string& instruction) {
  auto recorded = change_store(state, [&](AppStore& store) {
    // Only this session's files are written again.
    auto& messages = session_rows_for_change<ChatMessageRecord>(store, session_id);
    for (const ChatMessageRecord& message : messages) {
      if (message.session_id != session_id || message.role != "user" || !message.metadata ||
          !message.metadata->is_object())
        continue;
      const Json* recorded_id = find_member(*message.metadata, "automationExecutionId");
      if (recorded_id && *recorded_id == execution_id) return true;
    }
    ChatMessageRecord message;
    int64_t now = now_millis();
    message.id = "message-" + std::to_string(now < 0 ? 0 : now);
    message.session_id = session_id;
    message.role = "user";
    message.content = instruction;
    message.created_at = now_millis_text();
    message.metadata = Json{{"kind", "torvane-automation-user"}, {"automationExecutionId", execution_id}};
    messages.push_back(std::move(message));
    return true;
  });
  if (!recorded.ok()) return Error{recorded.error()};
  return {};
}

Result<Json> run_torvane_scheduled_task_now(AppState& state, const Json& payload) {
  return run_task_now(state, payload, kScheduled);
}

Result<Json> run_torvane_long_cycle_task_now(AppState& state, const Json& payload) {
  return run_task_now(state, payload, kLongCycle);
}

}  // namespace zarvo
