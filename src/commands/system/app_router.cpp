// The first family router: the application's own 28 channels (version,
// update check, start-up migration, opening paths and links, the workspace
// folder, settings, logs and diagnostics, clipboard, model manager).
#include <array>

#include "commands/channel_table.h"
#include "commands/family_routers.h"
#include "commands/system/app_channels.h"
#include "commands/system/logs_channels.h"
#include "commands/system/model_manager_channels.h"
#include "helpers/json_members.h"
#include "commands/system/settings_save.h"
#include "commands/system/settings_view.h"
#include "commands/system/update_check.h"
#include "logging/logs_channels.h"

namespace zarvo {

namespace {

Result<Json> check_update_body(AppState& state, const Json& payload) {
  return check_app_update(state, json_bool_member(payload, "force").value_or(false));
}

// Start-up migration belongs to the start-up sequence, which this build does
// not carry yet.
Result<Json> startup_migration_unavailable(AppState&, const Json&) {
  return Error{"startup migration is not available in this build"};
}

Result<Json> get_settings_body(AppState& state, const Json&) { return read_settings_view(state, false); }

constexpr std::array<ChannelEntry, 28> kChannels{{
    {"app:get-version", app_get_version},
    {"app:check-update", check_update_body},
    {"app:startup-migration-start", startup_migration_unavailable},
    {"app:startup-migration-status", startup_migration_unavailable},
    {"app:open-path", app_open_path},
    {"app:open-release-page", app_open_release_page},
    {"app:open-knowledge-api-guide", app_open_knowledge_api_guide},
    {"settings:pick-workspace-dir", settings_pick_workspace_dir},
    {"db:get-settings", get_settings_body},
    {"db:save-settings", save_settings_channel},
    {"clipboard:read-text", clipboard_read_text},
    {"clipboard:write-html", clipboard_write_html},
    {"ai-model-manager:snapshot", model_manager_snapshot_channel},
    {"ai-model-manager:resolve", model_manager_resolve_channel},
    {"logs:get-status", logs_get_status_channel},
    {"debug:get-status", logs_get_status_channel},
    {"logs:get-recent", logs_get_recent_channel},
    {"debug:get-recent", logs_get_recent_channel},
    {"logs:open-dir", logs_open_dir_channel},
    {"debug:open-log-dir", logs_open_dir_channel},
    {"logs:append-renderer", logs_append_renderer_channel},
    {"logs:set-upload-consent", logs_set_upload_consent},
    {"logs:list-pending-reports", logs_list_pending_reports_channel},
    {"logs:export-bundle", logs_export_bundle_channel},
    {"logs:upload-report", logs_upload_report_channel},
    {"logs:dismiss-report", logs_dismiss_report_channel},
    {"logs:create-feedback-report", logs_create_feedback_report_channel},
    {"debug:get-runtime-summary", debug_get_runtime_summary_channel},
}};

}  // namespace

ChannelOutcome handle_app_channel(AppState& state, std::string_view channel, const Json& payload,
                                  ChannelCaller caller) {
  // Callers outside the window never see secrets in clear.
  if (caller == ChannelCaller::Outside && channel == "db:get-settings")
    return channel_outcome_of(read_settings_view(state, true));
  return route_channel(kChannels, state, channel, payload);
}

}  // namespace zarvo
