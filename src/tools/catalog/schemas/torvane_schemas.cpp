// Schemas of the torvane agent's actions: its durable profile documents (with
// their shared result), its automation runner, and its user-facing scheduled
// and long-cycle tasks (preview, create from the preview's token, confirm,
// update, cancel, list).
#include "tools/catalog/action_input_schemas.h"
#include "tools/catalog/schema_table.h"

namespace zarvo {

namespace {

constexpr std::string_view kProfileDocuments[] = {"agent", "soul", "brand_profile"};
constexpr SchemaRow kDocType = required_row(enum_row("docType", kProfileDocuments));

constexpr SchemaRow kProfileRead[] = {
    kDocType,
};

constexpr SchemaRow kProfileUpdate[] = {
    kDocType,
    required_row(string_row("markdown", "Replacement Markdown content.")),
    string_row("reason", "Optional update rationale."),
};

constexpr SchemaRow kProfileResultData[] = {
    string_row("docType"),
    string_row("markdown"),
    string_row("updatedAt"),
    string_row("target"),
};

constexpr SchemaRow kRunnerConfig[] = {
    open_object_row("config"),
};

constexpr SchemaRow kTaskPreview[] = {
    string_row("kind",
               "Task kind: scheduled or long_cycle. Omit to infer scheduled unless objective/stepPrompt are present."),
    string_row("intent", "Stable agent intent ref."),
    required_row(string_row("name", "Task title.")),
    string_row("cron",
               "5-field cron, @every Xm/Xh/Xd, or @once RFC3339. For scheduled tasks, prefer explicit 5-field cron like "
               "`50 21 * * *`."),
    string_row("goal", "Optional user-facing task goal. Scheduled tasks require prompt or goal."),
    required_row(string_row("actionType", "Typed action id for policy evaluation, such as greeting.")),
    required_row(string_row("ownerScope", "Conversation or owner scope for dedupe, such as manual:torvane.")),
    string_row("prompt", "Prompt for scheduled tasks. Scheduled tasks require prompt or goal."),
    string_row("objective", "Objective for long-cycle tasks. Required for long_cycle."),
    string_row("stepPrompt", "Per-round instruction for long-cycle tasks. Required for long_cycle."),
    open_object_row("metadata"),
};

// Unlike the preview's, the intent here is the resolved object.
constexpr SchemaRow kTaskCreate[] = {
    required_row(string_row("previewToken", "Preview token returned by torvane.task.preview.")),
    required_row(open_object_row("intent")),
};

constexpr SchemaRow kTaskConfirm[] = {
    required_row(string_row("draftId", "Draft id returned by torvane.task.create.")),
    required_row(boolean_row("confirm", "Whether to activate the draft.")),
};

constexpr SchemaRow kJobDefinitionId = required_row(string_row("jobDefinitionId", "Target job definition id."));

constexpr SchemaRow kTaskUpdate[] = {
    kJobDefinitionId,
    required_row(open_object_row("patch")),
    required_row(string_row("reason", "Required reason for the update.")),
};

constexpr SchemaRow kTaskCancel[] = {
    kJobDefinitionId,
    string_row("reason", "Optional cancellation reason."),
    boolean_row("deleteSource",
                "Set true to remove the underlying scheduled or long-cycle task instead of only disabling it."),
};

constexpr SchemaRow kTaskList[] = {
    string_row("ownerScope", "Optional owner scope filter."),
    boolean_row("includeDrafts", "Whether to include pending drafts."),
};

}  // namespace

Json torvane_profile_read_input_schema() { return build_input_schema(kProfileRead); }
Json torvane_profile_update_input_schema() { return build_input_schema(kProfileUpdate); }
Json torvane_profile_result_schema() { return build_result_schema(kProfileResultData); }
Json torvane_runner_config_input_schema() { return build_input_schema(kRunnerConfig); }
Json torvane_task_preview_input_schema() { return build_input_schema(kTaskPreview); }
Json torvane_task_create_input_schema() { return build_input_schema(kTaskCreate); }
Json torvane_task_confirm_input_schema() { return build_input_schema(kTaskConfirm); }
Json torvane_task_update_input_schema() { return build_input_schema(kTaskUpdate); }
Json torvane_task_cancel_input_schema() { return build_input_schema(kTaskCancel); }
Json torvane_task_list_input_schema() { return build_input_schema(kTaskList); }

}  // namespace zarvo
