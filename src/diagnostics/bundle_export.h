// The diagnostic bundle: one ZIP per report in "diagnostic-reports/export"
// with the report, redacted excerpts of the host and renderer logs, the
// diagnostics snapshot, optionally the recent session and task traces, and
// the redaction manifest. Also makes new reports together with their bundle.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"
#include "json/json_write.h"
#include "logging/log_settings.h"
#include "logging/report_store.h"

namespace zarvo {

struct AppState;

// Per-log character budget of the excerpts.
uint64_t bundle_log_budget(const LogSettings& settings, bool include_advanced_context);
// Lines of the channel's current file within the time window, else its last
// 200 lines; empty when the file is missing, unreadable or not UTF-8.
std::string read_current_log_excerpt(const std::filesystem::path& data_dir, std::string_view channel,
                                     const LogSettings& settings);
// {"sessionTrace": first 200 transcript records, "taskTrace": first 200
// task traces}; null when the store lock is broken.
Json build_advanced_context(const AppState& state);
Json build_redaction_manifest();
// "[host]\n<excerpt>\n\n[renderer]\n<excerpt>", for feedback reports.
std::string build_feedback_log_text(const std::filesystem::path& data_dir, const LogSettings& settings);

Result<std::filesystem::path> export_diagnostic_bundle(const std::filesystem::path& data_dir, AppState& state,
                                                       const LogSettings& settings,
                                                       const DiagnosticReportRecord& record);
// Exports the bundle of a pending report and records its file name there.
Result<std::filesystem::path> export_report_bundle(AppState& state, std::string_view report_id);
// A new pending report with its bundle; nothing is stored when the export fails.
Result<DiagnosticReportRecord> create_diagnostic_report(const std::filesystem::path& data_dir, AppState& state,
                                                        const LogSettings& settings, std::string trigger,
                                                        std::string summary, bool include_advanced_context,
                                                        Json metadata);

}  // namespace zarvo
