// The torvane channels: the agent's profile, its onboarding and the
// initialization form, the orchestration's plans and catalog, and the lists
// of the scheduler's job definitions and executions, and the runner's
// control with the additions, switches and removal of its tasks, the task
// contract's preview, drafts, confirmation, list, stats, update and cancel,
// the content projects' sections, learning candidates, exports and rough
// cut, and the orchestration runs.
#include <array>

#include "app_state/store_access.h"
#include "commands/channel_table.h"
#include "commands/family_routers.h"
#include "commands/torvane/manual_runs.h"
#include "commands/torvane/orchestration_channels.h"
#include "commands/torvane/orchestration_runs.h"
#include "commands/torvane/runner_add_channels.h"
#include "commands/torvane/profile_channels.h"
#include "commands/torvane/project_exports.h"
#include "commands/torvane/project_sections.h"
#include "commands/torvane/rough_cut_render.h"
#include "commands/torvane/runner_control_channels.h"
#include "commands/torvane/runner_channels.h"
#include "commands/torvane_task_control/task_cancel.h"
#include "commands/torvane_task_control/task_confirm.h"
#include "commands/torvane_task_control/task_drafts.h"
#include "commands/torvane_task_control/task_preview.h"
#include "commands/torvane_task_control/task_update.h"
#include "commands/torvane_task_control/task_views.h"
#include "records/job_execution_record.h"
#include "records/torvane_records.h"

namespace zarvo {

namespace {

template <class List>
Json values_of(const List& records) {
  Json list = Json::array();
  for (const auto& record : records) list.push_back(record_to_value(record));
  return list;
}

template <class Record>
Result<Json> list_store_records(AppState& state) {
  return with_store(state, [](const AppStore& store) { return values_of(store_list<Record>(store)); });
}

// Every definition and every execution (archived ones included), in store
// order, in their value forms.
// The runner's scheduled and long-cycle tasks in stored order and form.
Result<Json> list_torvane_scheduled_tasks(AppState& state, const Json&) {
  return with_store(state, [](const AppStore& store) { return values_of(store_torvane_state(store).scheduled_tasks); });
}
Result<Json> list_torvane_long_cycle_tasks(AppState& state, const Json&) {
  return with_store(state,
                    [](const AppStore& store) { return values_of(store_torvane_state(store).long_cycle_tasks); });
}

Result<Json> list_torvane_job_definitions(AppState& state, const Json&) {
  return list_store_records<TorvaneJobDefinitionRecord>(state);
}
Result<Json> list_torvane_job_executions(AppState& state, const Json&) {
  return list_store_records<TorvaneJobExecutionRecord>(state);
}

constexpr auto kNameRules = std::to_array<std::string_view>({"torvane:"});

constexpr auto kChannels = std::to_array<ChannelEntry>({
    {"torvane:runner-list-scheduled", list_torvane_scheduled_tasks},
    {"torvane:runner-list-long-cycle", list_torvane_long_cycle_tasks},
    {"torvane:runner-list-job-definitions", list_torvane_job_definitions},
    {"torvane:runner-list-job-executions", list_torvane_job_executions},
    {"torvane:profile:get-bundle", get_torvane_profile_bundle},
    {"torvane:profile:update-doc", handle_profile_update_doc},
    {"torvane:profile:onboarding-status", torvane_profile_onboarding_status},
    {"torvane:profile:onboarding-turn", torvane_profile_onboarding_turn},
    {"torvane:profile:save-initialization-progress", save_torvane_initialization_progress},
    {"torvane:profile:complete-initialization", complete_torvane_initialization},
    {"torvane:orchestration-plan", torvane_orchestration_plan},
    {"torvane:orchestration-registry", torvane_orchestration_registry_channel},
    {"torvane:runner-status", torvane_runner_status_channel},
    {"torvane:runner-start", start_torvane_runner},
    {"torvane:runner-stop", stop_torvane_runner},
    {"torvane:runner-set-config", set_torvane_runner_config},
    {"torvane:runner-set-project", set_torvane_runner_project},
    {"torvane:runner-run-now", handle_runner_run_now},
    {"torvane:runner-remove-scheduled", remove_scheduled_task_channel},
    {"torvane:runner-set-scheduled-enabled", set_scheduled_task_enabled_channel},
    {"torvane:runner-remove-long-cycle", remove_long_cycle_task_channel},
    {"torvane:runner-set-long-cycle-enabled", set_long_cycle_task_enabled_channel},
    {"torvane:runner-run-scheduled-now", run_torvane_scheduled_task_now},
    {"torvane:runner-run-long-cycle-now", run_torvane_long_cycle_task_now},
    {"torvane:list-projects", list_torvane_projects},
    {"torvane:task-preview", preview_torvane_task},
    {"torvane:task-create", create_torvane_task_draft},
    {"torvane:task-confirm", confirm_torvane_task_draft},
    {"torvane:task-list", list_torvane_tasks},
    {"torvane:task-stats", torvane_task_stats},
    {"torvane:task-cancel", cancel_torvane_task},
    {.name = "torvane:task-update", .body = nullptr, .caller_body = update_torvane_task},
    {.name = "torvane:runner-add-scheduled", .body = nullptr, .caller_body = add_torvane_scheduled_task},
    {.name = "torvane:runner-add-long-cycle", .body = nullptr, .caller_body = add_torvane_long_cycle_task},
    // The content projects: sections, candidates, exports.
    {"torvane:project-section-update", project_section_update_channel},
    {"torvane:learning-candidate-update", learning_candidate_update_channel},
    {"torvane:review-report-export", export_review_report},
    {"torvane:publish-package-export", export_publish_package},
    {"torvane:xhs-package-export", export_xhs_package},
    {"torvane:media-plan-export", handle_media_plan_export},
    {"torvane:media-plan-render", render_media_plan_rough_cut},
    {"torvane:orchestration-create-run", torvane_orchestration_create_run},
});

}  // namespace

constinit const ChannelFamily kTorvaneFamily{"handle_torvane_channel", kNameRules, kChannels};

}  // namespace zarvo
