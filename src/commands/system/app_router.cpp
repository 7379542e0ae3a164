// The first family of the chain: the application's own 29 channels (version,
// update check, start-up migration, opening paths and links, the workspace
// folder, settings, logs and diagnostics, clipboard, model manager).
#include <array>

#include "commands/channel_table.h"
#include "commands/family_routers.h"
#include "commands/system/app_channels.h"
#include "commands/system/app_check_update.h"
#include "commands/system/db_get_settings.h"
#include "commands/system/logs_channels.h"
#include "commands/system/model_manager_channels.h"
#include "commands/system/settings_save.h"
#include "diagnostics/logs_channels.h"
#include "startup_migration/startup_migration_channels.h"

namespace zarvo {

namespace {

constexpr auto kNameRules =
    std::to_array<std::string_view>({"app:", "settings:", "db:", "logs:", "debug:", "clipboard:", "ai-model-manager:"});

constexpr auto kChannels = std::to_array<ChannelEntry>({
    {"app:get-version", app_get_version},
    {"app:check-update", app_check_update},
    {"app:startup-migration-start", begin_startup_migration},
    {"app:startup-migration-status", get_startup_migration_status},
    {"app:open-path", app_open_path},
    {"app:open-release-page", app_open_release_page},
    {"app:open-knowledge-api-guide", app_open_knowledge_api_guide},
    {"settings:pick-workspace-dir", settings_pick_workspace_dir},
    {"settings:take-workspace-notice", settings_take_workspace_notice},
    {"db:get-settings", db_get_settings},
    {"db:save-settings", db_save_settings},
    {"clipboard:read-text", clipboard_read_text},
    {"clipboard:write-html", clipboard_write_html},
    {"ai-model-manager:snapshot", ai_model_manager_snapshot},
    {"ai-model-manager:resolve", ai_model_manager_resolve},
    {"logs:get-status", logs_get_status},
    {"debug:get-status", logs_get_status},
    {"logs:get-recent", logs_get_recent},
    {"debug:get-recent", logs_get_recent},
    {"logs:open-dir", logs_open_dir},
    {"debug:open-log-dir", logs_open_dir},
    {"logs:append-renderer", logs_append_renderer},
    {"logs:set-upload-consent", logs_set_upload_consent},
    {"logs:list-pending-reports", logs_list_pending_reports},
    {"logs:export-bundle", logs_export_bundle},
    {"logs:upload-report", logs_upload_report},
    {"logs:dismiss-report", logs_dismiss_report},
    {"logs:create-feedback-report", logs_create_feedback_report},
    {"debug:get-runtime-summary", debug_get_runtime_summary},
});

// Callers outside the window never see secrets in clear.
constexpr auto kOutsideChannels = std::to_array<ChannelEntry>({
    {"db:get-settings", db_get_settings_for_outside},
    {"logs:list-pending-reports", logs_list_pending_reports_for_outside},
});

}  // namespace

constinit const ChannelFamily kAppFamily{"handle_app_channel", kNameRules, kChannels, kOutsideChannels};

}  // namespace zarvo
