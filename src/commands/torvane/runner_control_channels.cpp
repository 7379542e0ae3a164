// The runner's control channels.
#include "commands/torvane/runner_control_channels.h"

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "app_state/workspace.h"
#include "commands/torvane/runner_turns.h"
#include "events/event_sink.h"
#include "helpers/json_members.h"
#include "helpers/prompt_resources.h"
#include "helpers/text_basics.h"
#include "memory/memory_files.h"
#include "scheduler/scheduler_loops.h"
#include "torvane/torvane_runner_control.h"
#include "torvane/torvane_runner_view.h"
#include "torvane/torvane_runtime_restore.h"
#include "workspace/workspace_snapshot.h"

namespace zarvo {

namespace {

constexpr std::string_view kRunNowPromptResource = "runtime/torvane/runner_run_now_default.txt";
constexpr std::string_view kRunNowPrompt = "请为当前空间执行一次内容巡检，给出内容生产的下一步建议。";

Result<Json> announced(Result<Json> status) {
  if (status.ok()) emit_event("torvane:runner-status", *status);
  return status;
}

// An `enabled` member is the boolean it holds; anything else counts as true.
bool enabled_flag(const Json& payload) { return json_bool_member(payload, "enabled").value_or(true); }

// A task change, then the fresh status announced; the change's own answer is
// the channel's (the status view's error when it fails after the change).
template <class Change>
Result<Json> task_change_announced(AppState& state, Change&& change) {
  ZARVO_TRY_ASSIGN(Json answer, change());
  ZARVO_TRY_ASSIGN(Json status, torvane_runner_status_view(state));
  emit_event("torvane:runner-status", status);
  wake_scheduler(state);
  return answer;
}

}  // namespace

Result<Json> start_torvane_runner(AppState& state, const Json& payload) {
  ZARVO_TRY_ASSIGN(Json status, mark_torvane_runner_started(state, payload));
  ZARVO_TRY_STATUS(restore_torvane_runtime(state));
  return announced(std::move(status));
}

Result<Json> stop_torvane_runner(AppState& state, const Json&) {
  stop_scheduler_loops(state);
  return announced(mark_torvane_runner_stopped(state));
}

Result<Json> set_torvane_runner_config(AppState& state, const Json& payload) {
  return announced(apply_torvane_runner_config(state, payload));
}

Result<Json> handle_runner_run_now(AppState& state, const Json&) {
  std::string prompt = read_prompt_resource(kRunNowPromptResource).value_or(std::string(kRunNowPrompt));
  ZARVO_TRY_ASSIGN(Json run, run_torvane_runner_now(state, trim_text(prompt), "runner-run-now"));
  ZARVO_TRY_ASSIGN(Json status, announced(touch_torvane_runner_tick(state)));
  return Json{{"success", true}, {"status", std::move(status)}, {"run", std::move(run)}};
}

Status load_active_space_into_empty_store(AppState& state) {
  ZARVO_TRY_ASSIGN(auto found_root,
                   with_store(state, [](const AppStore& store) -> Result<std::optional<std::filesystem::path>> {
                     const TorvaneStateRecord& runner = store_torvane_state(store);
                     if (!runner.scheduled_tasks.empty() || !runner.long_cycle_tasks.empty() ||
                         !store.work_items.empty())
                       return std::optional<std::filesystem::path>{};
                     ZARVO_TRY_ASSIGN(std::filesystem::path found,
                                      active_space_workspace_root(store.settings, store.active_space_id));
                     return std::optional<std::filesystem::path>{std::move(found)};
                   }));
  ZARVO_TRY_ASSIGN(std::optional<std::filesystem::path> root, std::move(found_root));
  if (!root) return {};
  // The folder's memory files are read as the space's memories.
  ZARVO_TRY_STATUS(write_memory_files_left_behind(state));
  WorkspaceSnapshot snapshot = load_workspace_snapshot(state, *root);
  auto applied = change_store(state, [&](AppStore& store) {
    apply_workspace_snapshot(store, std::move(snapshot));
    return true;
  });
  if (!applied.ok()) return Error{applied.error()};
  return {};
}

Result<Json> torvane_runner_status_channel(AppState& state, const Json&) {
  (void)load_active_space_into_empty_store(state);
  return torvane_runner_status_view(state);
}

Result<Json> set_torvane_runner_project(AppState&, const Json&) {
  return Json{{"success", true}, {"deprecated", true}};
}

Result<Json> remove_scheduled_task_channel(AppState& state, const Json& payload) {
  std::string id = json_text(payload, "taskId");
  return task_change_announced(state, [&] { return remove_torvane_scheduled_task(state, id); });
}

Result<Json> remove_long_cycle_task_channel(AppState& state, const Json& payload) {
  std::string id = json_text(payload, "taskId");
  return task_change_announced(state, [&] { return remove_torvane_long_cycle_task(state, id); });
}

Result<Json> set_scheduled_task_enabled_channel(AppState& state, const Json& payload) {
  std::string id = json_text(payload, "taskId");
  bool enabled = enabled_flag(payload);
  return task_change_announced(state, [&] { return set_torvane_scheduled_task_enabled(state, id, enabled); });
}

Result<Json> set_long_cycle_task_enabled_channel(AppState& state, const Json& payload) {
  std::string id = json_text(payload, "taskId");
  bool enabled = enabled_flag(payload);
  return task_change_announced(state, [&] { return set_torvane_long_cycle_task_enabled(state, id, enabled); });
}

}  // namespace zarvo
