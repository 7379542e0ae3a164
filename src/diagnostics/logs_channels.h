// Bodies of the "logs:" and "debug:" channels, the start-up check for a run
// that ended uncleanly, and the exit hook that marks a clean end of the run.
// Each body takes the application state and the payload and answers a JSON
// value or an error text; the channel router matches the names. The bodies
// that need the desktop or the settings views (opening the logs folder, the
// feedback channel's entry) live in commands/system/logs_channels.h.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "core/result.h"
#include "json/json_write.h"
#include "logging/log_settings.h"
#include "logging/report_store.h"

namespace zarvo {

struct AppState;

Result<Json> logs_get_status(AppState& state, const Json& payload);  // also "debug:get-status"
Result<Json> logs_get_recent(AppState& state, const Json& payload);  // also "debug:get-recent"
Result<Json> logs_append_renderer(AppState& state, const Json& payload);
Result<Json> logs_list_pending_reports(AppState& state, const Json& payload);
// For callers outside the window: what a person typed into a report (its
// summary, its metadata) is redacted as the report's upload redacts it.
Result<Json> logs_list_pending_reports_for_outside(AppState& state, const Json& payload);
Result<Json> logs_export_bundle(AppState& state, const Json& payload);
Result<Json> logs_upload_report(AppState& state, const Json& payload);
Result<Json> logs_dismiss_report(AppState& state, const Json& payload);
Result<Json> debug_get_runtime_summary(AppState& state, const Json& payload);

// What the feedback body needs of the layers above logging; the channel's
// caller in the commands layer hands it in.
struct FeedbackHostViews {
  // The model configuration summary of a settings object (no credentials).
  std::function<Json(const Json& settings)> model_config_summary;
  // The product video workflow's diagnostics snapshot.
  std::function<Result<Json>(const AppState& state)> product_video_diagnostics;
  // The machine architecture as the services name it ("x64", "arm64", ...).
  std::string arch;
};
// The work of "logs:create-feedback-report" with the views its entry in the
// commands layer hands in.
Result<Json> logs_create_feedback_report_with(AppState& state, const Json& payload, const FeedbackHostViews& views);

// "limit" of "logs:get-recent": integers clamped to 1..200, else 50.
size_t recent_lines_limit_of(const Json& payload);

Result<DiagnosticReportRecord> create_manual_export_report(AppState& state, bool include_advanced_context,
                                                           Json metadata);
Result<Json> dismiss_diagnostic_report(const std::string& report_id);
Result<DiagnosticReportRecord> mark_feedback_report_uploaded(const std::string& report_id, const Json& answer);

// The "startup_recovery" report of a run that ended without a clean exit.
Result<DiagnosticReportRecord> detect_unclean_shutdown(const std::filesystem::path& data_dir, AppState& state,
                                                       const LogSettings& settings);
// Once per run, from the setup hook: when the previous run ended uncleanly,
// makes its "startup_recovery" report and answers it.
Result<std::optional<DiagnosticReportRecord>> check_pending_diagnostic_reports(AppState& state);
// The setup hook's step: runs the check and emits "diagnostics:report-pending"
// with the new report; errors are dropped.
void announce_pending_diagnostic_report(AppState& state);

// The shell's exit events: stops the media runtime and marks a clean exit.
void handle_app_exit(AppState& state);
void mark_clean_exit();

}  // namespace zarvo
