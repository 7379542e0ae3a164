// The logs and debug channel bodies.
#include "diagnostics/logs_channels.h"

#include <algorithm>

#include "app_state/app_state.h"
#include "app_state/settings_keys.h"
#include "diagnostics/bundle_export.h"
#include "diagnostics/diagnostics_snapshot.h"
#include "diagnostics/report_upload.h"
#include "events/event_sink.h"
#include "helpers/json_members.h"
#include "http_utils/http_exchange.h"
#include "helpers/request_payload.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "logging/logger.h"
#include "logging/redaction.h"
#include "logging/runtime_receipt.h"
#include "media_runtime/media_runtime_loop.h"
#include "official_support/official_api.h"

namespace zarvo {

namespace {

constexpr const char* kUnavailable = "Logging runtime unavailable";

// The payloads of these channels are read leniently: a member of the wrong
// type, or a blank text, counts as missing and its default applies.

struct LogsGetRecentRequest {
  std::optional<int64_t> limit;
  static constexpr std::string_view record_name = "LogsGetRecentRequest";
  static constexpr auto record_fields() { return std::tuple{field("limit", &LogsGetRecentRequest::limit)}; }
};

struct LogsAppendRendererRequest {
  std::string level = "error";
  std::string category = "plugin.bridge";
  std::string event = "renderer.log";
  std::string message = "renderer log";
  Json fields;
  static constexpr std::string_view record_name = "LogsAppendRendererRequest";
  static constexpr auto record_fields() {
    return std::tuple{field("level", &LogsAppendRendererRequest::level),
                      field("category", &LogsAppendRendererRequest::category),
                      field("event", &LogsAppendRendererRequest::event),
                      field("message", &LogsAppendRendererRequest::message),
                      field("fields", &LogsAppendRendererRequest::fields)};
  }
};

// "logs:upload-report" and "logs:dismiss-report".
struct LogsReportIdRequest {
  std::optional<std::string> report_id;
  static constexpr std::string_view record_name = "LogsReportIdRequest";
  static constexpr auto record_fields() { return std::tuple{field("reportId", &LogsReportIdRequest::report_id)}; }
};

struct LogsExportBundleRequest {
  std::optional<std::string> report_id;
  bool include_advanced_context = false;
  static constexpr std::string_view record_name = "LogsExportBundleRequest";
  static constexpr auto record_fields() {
    return std::tuple{field("reportId", &LogsExportBundleRequest::report_id),
                      field("includeAdvancedContext", &LogsExportBundleRequest::include_advanced_context)};
  }
};

struct LogsCreateFeedbackReportRequest {
  std::optional<std::string> content, message, title;
  std::string category = "desktop_bug";
  std::string priority = "medium";
  std::string source = "desktop";
  std::string contact;
  bool include_advanced_context = false;
  bool upload_now = true;
  Json context;
  static constexpr std::string_view record_name = "LogsCreateFeedbackReportRequest";
  static constexpr auto record_fields() {
    using R = LogsCreateFeedbackReportRequest;
    return std::tuple{field("content", &R::content),      field("message", &R::message),
                      field("title", &R::title),          field("category", &R::category),
                      field("priority", &R::priority),    field("source", &R::source),
                      field("contact", &R::contact),      field("includeAdvancedContext", &R::include_advanced_context),
                      field("uploadNow", &R::upload_now), field("context", &R::context)};
  }
};

LogLevel level_named(const std::string& text) {
  std::string lowered = text_ascii_lower(text);
  if (lowered == "trace") return LogLevel::kTrace;
  if (lowered == "debug") return LogLevel::kDebug;
  if (lowered == "warn") return LogLevel::kWarn;
  if (lowered == "error") return LogLevel::kError;
  return LogLevel::kInfo;
}

std::string first_chars(std::string_view text, size_t n) { return std::string(text_char_prefix(text, n)); }

struct FeedbackInput {
  std::string title, content, category, priority, source, contact;
  bool include_advanced_context = false;
  bool upload_now = true;
  Json context = Json::object();
};

Result<std::pair<DiagnosticReportRecord, std::string>> create_feedback_report(AppState& state,
                                                                              const FeedbackInput& in) {
  ZARVO_TRY_ASSIGN(Json settings, read_app_settings(state));
  auto logger = current_logger();
  if (!logger) return Error{kUnavailable};
  LogSettings log_settings = read_log_settings(settings);
  std::string log_text = build_feedback_log_text(logger->data_dir, log_settings);
  Json metadata = {
      {"kind", "user_feedback"},
      {"title", in.title},
      {"content", in.content},
      {"category", in.category},
      {"priority", in.priority},
      {"source", in.source},
      {"submittedAt", now_millis_text()},
      {"feedback",
       {{"contact", in.contact}, {"context", in.context}, {"includeAdvancedContext", in.include_advanced_context}}}};
  ZARVO_TRY_ASSIGN(DiagnosticReportRecord record,
                   create_diagnostic_report(logger->data_dir, state, log_settings, "user_feedback", in.title,
                                            in.include_advanced_context, std::move(metadata)));
  return std::pair{std::move(record), std::move(log_text)};
}

}  // namespace

size_t recent_lines_limit_of(const Json& payload) {
  auto limit = read_lenient_payload<LogsGetRecentRequest>(payload).limit;
  if (!limit) return 50;
  return static_cast<size_t>(std::clamp<int64_t>(*limit, 1, 200));
}

Result<Json> logs_get_status(AppState& state, const Json&) {
  ZARVO_TRY_ASSIGN(Json settings, read_app_settings(state));
  auto logger = current_logger();
  if (!logger) return Json{{"enabled", false}};
  const LogSettings& s = logger->settings;
  auto verbose = settings.is_object() ? settings.find(settings_key::kDebugLogEnabled) : settings.end();
  return Json{{"enabled", true},
              {"logDirectory", (logger->data_dir / "logs").string()},
              {"reportDirectory", diagnostic_reports_dir(logger->data_dir).string()},
              {"retentionDays", s.retention_days},
              {"maxFileMb", s.max_file_mb},
              {"recentPreviewLimit", s.recent_preview_limit},
              {"reportUploadTargetBytes", s.target_upload_bytes},
              {"uploadConfigured", s.report_endpoint.has_value()},
              {"uploadEndpoint", s.report_endpoint ? Json(*s.report_endpoint) : Json(nullptr)},
              {"pendingCount", list_diagnostic_reports(logger->data_dir, "pending").size()},
              {"debugVerboseEnabled",
               settings.is_object() && verbose != settings.end() && verbose->is_boolean() && verbose->get<bool>()},
              {"previousUncleanShutdown", logger->previous_unclean_shutdown}};
}

Result<Json> logs_get_recent(AppState&, const Json& payload) {
  return recent_log_lines_json(recent_lines_limit_of(payload));
}

Result<Json> logs_append_renderer(AppState&, const Json& payload) {
  AppLogRecord record;
  record.ts = now_millis_text();
  auto request = read_lenient_payload<LogsAppendRendererRequest>(payload);
  record.level = level_named(request.level);
  record.source = LogSource::kRenderer;
  record.category = std::move(request.category);
  record.event = std::move(request.event);
  record.message = std::move(request.message);
  if (!request.fields.is_null()) record.fields = std::move(request.fields);
  record.build = current_build_info();
  write_log_record(std::move(record));
  return Json{{"success", true}};
}

namespace {

// The pending reports, newest first; with a limit, each redacted and cut as
// its upload sends it.
Result<Json> pending_reports(std::optional<size_t> redact_limit) {
  auto logger = current_logger();
  if (!logger) return Error{kUnavailable};
  Json reports = Json::array();
  for (const auto& record : list_diagnostic_reports(logger->data_dir, "pending")) {
    Json value = diagnostic_report_record_to_value(record);
    reports.push_back(redact_limit ? redact_json_value(value, *redact_limit) : std::move(value));
  }
  return reports;
}

}  // namespace

Result<Json> logs_list_pending_reports(AppState&, const Json&) { return pending_reports(std::nullopt); }

Result<Json> logs_list_pending_reports_for_outside(AppState& state, const Json&) {
  ZARVO_TRY_ASSIGN(Json settings, read_app_settings(state));
  return pending_reports(read_log_settings(settings).json_string_limit);
}

Result<DiagnosticReportRecord> create_manual_export_report(AppState& state, bool include_advanced_context,
                                                           Json metadata) {
  ZARVO_TRY_ASSIGN(Json settings, read_app_settings(state));
  auto logger = current_logger();
  if (!logger) return Error{kUnavailable};
  return create_diagnostic_report(logger->data_dir, state, read_log_settings(settings), "manual-export",
                                  "用户手动导出诊断包", include_advanced_context, std::move(metadata));
}

Result<Json> logs_export_bundle(AppState& state, const Json& payload) {
  auto request = read_lenient_payload<LogsExportBundleRequest>(payload);
  std::string id;
  if (request.report_id) {
    id = *request.report_id;
  } else {
    ZARVO_TRY_ASSIGN(DiagnosticReportRecord created,
                     create_manual_export_report(state, request.include_advanced_context,
                                                 Json{{"source", "settings"}}));
    id = created.id;
  }
  ZARVO_TRY_ASSIGN(std::filesystem::path path, export_report_bundle(state, id));
  return Json{{"success", true}, {"reportId", id}, {"path", path.string()}};
}

Result<Json> logs_upload_report(AppState& state, const Json& payload) {
  auto id = read_lenient_payload<LogsReportIdRequest>(payload).report_id;
  if (!id) return Error{"reportId is required"};
  return upload_diagnostic_report(state, *id);
}

Result<Json> dismiss_diagnostic_report(const std::string& report_id) {
  auto logger = current_logger();
  if (!logger) return Error{kUnavailable};
  ZARVO_TRY_STATUS(remove_diagnostic_report(logger->data_dir, "pending", report_id));
  return Json{{"success", true}, {"reportId", report_id}};
}

Result<Json> logs_dismiss_report(AppState&, const Json& payload) {
  auto id = read_lenient_payload<LogsReportIdRequest>(payload).report_id;
  if (!id) return Error{"reportId is required"};
  return dismiss_diagnostic_report(*id);
}

Result<DiagnosticReportRecord> mark_feedback_report_uploaded(const std::string& report_id, const Json& answer) {
  auto logger = current_logger();
  if (!logger) return Error{kUnavailable};
  ZARVO_TRY_ASSIGN(DiagnosticReportRecord record, load_diagnostic_report(logger->data_dir, "pending", report_id));
  record.status = "uploaded";
  record.updated_at = now_millis_text();
  record.uploaded_at = now_millis_text();
  record.last_attempt_at = now_millis_text();
  if (answer.is_object()) {
    auto it = answer.find("dedupe_key");
    if (it == answer.end()) it = answer.find("dedupeKey");
    if (it != answer.end() && it->is_string() && !trim_view(it->get_ref<const std::string&>()).empty())
      record.dedupe_key = it->get<std::string>();
  }
  record.metadata = Json{{"original", record.metadata}, {"officialFeedbackResponse", answer}};
  ZARVO_TRY_STATUS(remove_diagnostic_report(logger->data_dir, "pending", report_id));
  ZARVO_TRY_STATUS(save_diagnostic_report(logger->data_dir, "uploaded", record));
  return record;
}

Result<Json> logs_create_feedback_report_with(AppState& state, const Json& payload, const FeedbackHostViews& views) {
  auto given = read_lenient_payload<LogsCreateFeedbackReportRequest>(payload);
  FeedbackInput in;
  in.content = first_chars(given.content ? *given.content : given.message.value_or(""), 4000);
  if (text_char_count(in.content) < 2) return Error{"请填写问题描述"};
  std::string title = given.title.value_or(first_chars(in.content.substr(0, in.content.find('\n')), 40));
  in.title = first_chars(trim_view(title), 120);
  in.category = first_chars(text_ascii_lower(given.category), 64);
  std::string priority = text_ascii_lower(given.priority);
  in.priority =
      priority == "low" || priority == "medium" || priority == "high" || priority == "urgent" ? priority : "medium";
  in.source = first_chars(text_ascii_lower(given.source), 64);
  in.include_advanced_context = given.include_advanced_context;
  if (given.context.is_object()) in.context = std::move(given.context);
  auto window = json_non_empty_string(in.context, "window");
  if (in.include_advanced_context || (window && *window == "product-video")) {
    auto video = views.product_video_diagnostics(state);
    in.context["product_video_diagnostics"] = video.ok() ? *video : Json{{"error", video.error()}};
  }
  in.contact = first_chars(given.contact, 256);
  in.upload_now = given.upload_now;

  ZARVO_TRY_ASSIGN(auto created, create_feedback_report(state, in));
  auto& [record, log_text] = created;
  if (!in.upload_now)
    return Json{{"success", true}, {"uploaded", false}, {"report", diagnostic_report_record_to_value(record)}};

  ZARVO_TRY_ASSIGN(Json settings, read_app_settings(state));
  Json model_summary = views.model_config_summary(settings);
  Json context = in.context;
  if (!in.contact.empty()) context["contact"] = in.contact;
  context["report_id"] = record.id;
  context["include_advanced_context"] = in.include_advanced_context;
  context["model_config"] = model_summary;
  BuildInfo build = current_build_info();
  // What a person typed and what the page sent may quote keys: all but the
  // log excerpt (redacted already, within its own budget) leaves redacted as
  // in the bundle.
  Json request = {{"title", in.title},
                  {"content", in.content},
                  {"category", in.category},
                  {"priority", in.priority},
                  {"source", in.source},
                  {"client",
                   {{"app_version", build.app_version},
                    {"platform", build.platform},
                    {"os_version", ""},
                    {"arch", views.arch},
                    {"trace_id", record.id},
                    {"model_config", model_summary}}},
                  {"attachments", Json::array()},
                  {"context", context}};
  request = redact_json_value(request, read_log_settings(settings).json_string_limit);
  request["log_text"] = log_text;
  auto sent = call_official_api_authorized(settings, "POST", "/users/me/feedback", request);
  Json report_value = diagnostic_report_record_to_value(record);
  if (!sent.ok())
    return Json{{"success", true}, {"uploaded", false}, {"report", report_value}, {"error", sent.error()}};
  if (sent->status < 200 || sent->status > 299)
    return Json{{"success", true},
                {"uploaded", false},
                {"report", report_value},
                {"error", "反馈提交失败：HTTP " + std::to_string(sent->status)},
                {"response", sent->body}};
  ZARVO_TRY_ASSIGN(DiagnosticReportRecord updated, mark_feedback_report_uploaded(record.id, sent->body));
  return Json{{"success", true},
              {"uploaded", true},
              {"report", diagnostic_report_record_to_value(updated)},
              {"response", sent->body}};
}

Result<Json> debug_get_runtime_summary(AppState& state, const Json&) { return build_diagnostics_snapshot(state); }

Result<DiagnosticReportRecord> detect_unclean_shutdown(const std::filesystem::path& data_dir, AppState& state,
                                                       const LogSettings& settings) {
  Json metadata = {{"reason", "previous_unclean_shutdown"}, {"createdAt", now_millis_text()}};
  return create_diagnostic_report(data_dir, state, settings, "startup_recovery", "Detected previous unclean shutdown",
                                  false, std::move(metadata));
}

Result<std::optional<DiagnosticReportRecord>> check_pending_diagnostic_reports(AppState& state) {
  auto logger = current_logger();
  if (!logger) return Error{kUnavailable};
  if (!logger->previous_unclean_shutdown) return std::optional<DiagnosticReportRecord>{};
  ZARVO_TRY_ASSIGN(Json settings, read_app_settings(state));
  ZARVO_TRY_ASSIGN(DiagnosticReportRecord record,
                   detect_unclean_shutdown(logger->data_dir, state, read_log_settings(settings)));
  return std::optional<DiagnosticReportRecord>(std::move(record));
}

void announce_pending_diagnostic_report(AppState& state) {
  auto found = check_pending_diagnostic_reports(state);
  if (found.ok() && *found) emit_event("diagnostics:report-pending", diagnostic_report_record_to_value(**found));
}

void mark_clean_exit() {
  if (auto logger = current_logger()) (void)mark_clean_shutdown(logger->data_dir);
}

void handle_app_exit(AppState& state) {
  stop_media_work(state);
  stop_file_uploads();
  mark_clean_exit();
}

}  // namespace zarvo
