// Logs and debug channel bodies over the logging runtime.
#include "commands/system/logs_channels.h"

#include <algorithm>

#include "app_state/store_access.h"
#include "app_state/workspace.h"
#include "commands/system/desktop_services.h"
#include "commands/system/payload_read.h"
#include "helpers/time_ids.h"
#include "logging/logger.h"
#include "logging/report_store.h"

namespace zarvo {

namespace {

constexpr const char* kReportsUnavailable = "diagnostic reports are not available in this build";

LogLevel log_level_named(const std::string& text) {
  std::string lowered = lower_ascii(text);
  if (lowered == "trace") return LogLevel::kTrace;
  if (lowered == "debug") return LogLevel::kDebug;
  if (lowered == "warn") return LogLevel::kWarn;
  if (lowered == "error") return LogLevel::kError;
  return LogLevel::kInfo;
}

}  // namespace

int64_t recent_lines_limit(const Json& payload) {
  if (!payload.is_object()) return 50;
  auto it = payload.find("limit");
  if (it == payload.end()) return 50;
  // Integers beyond the signed 64-bit range count as no limit at all.
  if (it->is_number_unsigned() && it->get<uint64_t>() > static_cast<uint64_t>(INT64_MAX)) return 50;
  if (it->is_number_integer()) return std::clamp<int64_t>(it->get<int64_t>(), 1, 200);
  return 50;
}

Result<Json> logs_get_status(AppState& state, const Json&) {
  ZARVO_TRY_ASSIGN(Json settings, read_app_settings(state));
  auto logger = current_logger();
  if (!logger) return Json{{"enabled", false}};
  const LogSettings& config = logger->settings;
  size_t pending = list_diagnostic_reports(logger->data_dir, "pending").size();
  bool verbose = settings.is_object() && settings.contains("debug_log_enabled") &&
                 settings["debug_log_enabled"].is_boolean() && settings["debug_log_enabled"].get<bool>();
  return Json{{"enabled", true},
              {"logDirectory", (logger->data_dir / "logs").string()},
              {"reportDirectory", (logger->data_dir / "diagnostic-reports").string()},
              {"retentionDays", config.retention_days},
              {"maxFileMb", config.max_file_mb},
              {"recentPreviewLimit", config.recent_preview_limit},
              {"reportUploadTargetBytes", config.target_upload_bytes},
              {"uploadConfigured", config.report_endpoint.has_value()},
              {"uploadEndpoint", config.report_endpoint ? Json(*config.report_endpoint) : Json(nullptr)},
              {"pendingCount", pending},
              {"debugVerboseEnabled", verbose},
              {"previousUncleanShutdown", logger->previous_unclean_shutdown}};
}

Result<Json> logs_get_recent(AppState&, const Json& payload) {
  Json lines = recent_log_lines_json(static_cast<size_t>(recent_lines_limit(payload)));
  if (!lines.is_object() || !lines.contains("lines")) return Json{{"lines", Json::array()}};
  return lines;
}

Result<Json> logs_open_dir(AppState& state, const Json&) {
  ZARVO_TRY_ASSIGN(auto data_dir, app_data_dir(state));
  auto logs = data_dir / "logs";
  ZARVO_TRY_STATUS(current_desktop_services().open_target(logs.string()));
  return Json{{"success", true}, {"path", logs.string()}};
}

Result<Json> logs_append_renderer(AppState&, const Json& payload) {
  AppLogRecord record;
  record.ts = now_millis_text();
  record.level = log_level_named(payload_text(payload, "level").value_or("error"));
  record.source = LogSource::kRenderer;
  record.category = payload_text(payload, "category").value_or("plugin.bridge");
  record.event = payload_text(payload, "event").value_or("renderer.log");
  record.message = payload_text(payload, "message").value_or("renderer log");
  if (payload.is_object() && payload.contains("fields") && !payload["fields"].is_null()) record.fields = payload["fields"];
  record.build = current_build_info();
  write_log_record(std::move(record));
  return Json{{"success", true}};
}

Result<Json> logs_set_upload_consent(AppState& state, const Json& payload) {
  std::string consent = payload_text(payload, "consent").value_or("none");
  bool auto_send = payload_bool(payload, "autoSendSameCrash").value_or(false);
  ZARVO_TRY_ASSIGN(Status changed, change_store(state, [&](AppStore& store) -> StoreChange<Status> {
                     if (!store.settings.is_object()) return {Error{"settings object unavailable"}, false};
                     store.settings["diagnostics_upload_consent"] = consent;
                     store.settings["diagnostics_auto_send_same_crash"] = auto_send;
                     store.settings["diagnostics_last_prompted_at"] = now_millis_text();
                     return {ok_status(), true};
                   }));
  ZARVO_TRY_STATUS(changed);
  return Json{{"success", true}};
}

Result<Json> logs_list_pending_reports(AppState&, const Json&) {
  auto logger = current_logger();
  if (!logger) return Error{"Logging runtime unavailable"};
  Json reports = Json::array();
  for (const auto& record : list_diagnostic_reports(logger->data_dir, "pending"))
    reports.push_back(diagnostic_report_record_to_value(record));
  return reports;
}

Result<Json> logs_export_bundle(AppState&, const Json&) { return Error{kReportsUnavailable}; }

Result<Json> logs_upload_report(AppState&, const Json& payload) {
  if (!payload_text(payload, "reportId")) return Error{"reportId is required"};
  return Error{kReportsUnavailable};
}

Result<Json> logs_dismiss_report(AppState&, const Json& payload) {
  if (!payload_text(payload, "reportId")) return Error{"reportId is required"};
  return Error{kReportsUnavailable};
}

Result<Json> logs_create_feedback_report(AppState&, const Json&) { return Error{kReportsUnavailable}; }

Result<Json> debug_get_runtime_summary(AppState&, const Json&) {
  return Error{"runtime diagnostics snapshot is not available in this build"};
}

}  // namespace zarvo
