// The diagnostics upload over libcurl, in process. Only http and https are
// allowed, redirects are not followed, and both the connection and the whole
// exchange have time-outs, so a stalled endpoint cannot hold the channel.
#include "diagnostics/report_upload.h"

#include <map>
#include <memory>
#include <mutex>

#include "app_state/app_state.h"
#include "diagnostics/bundle_export.h"
#include "helpers/text_bounds.h"
#include "helpers/time_ids.h"
#include "http_utils/http_exchange.h"
#include "logging/file_io.h"
#include "logging/logger.h"
#include "logging/redaction.h"
#include "logging/report_locks.h"
#include "logging/report_store.h"

namespace zarvo {

namespace {

constexpr long kConnectTimeoutMs = 15000;
constexpr long kTotalTimeoutMs = 300000;
// The service answers a small record.
constexpr size_t kUploadReplyMaxBytes = size_t{1} << 20;

// One lock per report id: a second upload of the same report waits, then
// finds it no longer pending, so it is never sent twice.
std::shared_ptr<std::mutex> report_upload_lock(const std::string& id) {
  static ReportLocks table;
  return report_lock(table, id);
}

// The report's texts (a summary and content a person typed, a context a page
// sent) may quote keys: they leave redacted as in the bundle beside them.
Json upload_metadata(const DiagnosticReportRecord& record, const BuildInfo& build, size_t json_limit) {
  return redact_json_value(Json{{"reportId", record.id},
                                {"trigger", record.trigger},
                                {"createdAt", record.created_at},
                                {"summary", record.summary},
                                {"metadata", record.metadata},
                                {"app", "Zarvo"},
                                {"version", build.app_version},
                                {"platform", build.platform},
                                {"channel", build.channel},
                                {"buildType", build.build_type}},
                           json_limit);
}

}  // namespace

Json diagnostics_upload_response_to_value(const DiagnosticsUploadResponse& response) {
  return record_to_value(response);
}

Result<DiagnosticsUploadResponse> upload_diagnostic_bundle(const std::string& endpoint, const std::string& metadata,
                                                           const std::string& bundle, const std::string& report_id) {
  HttpExchangeRequest request;
  // The report address the settings name.
  request.address_source = HttpAddressSource::kConfiguredService;
  request.method = "POST";
  request.url = endpoint;
  request.form.push_back(HttpFormPart{"metadata", metadata, {}, {}, {}});
  request.form.push_back(HttpFormPart{"bundle", bundle, report_id + ".zip", "application/zip", {}});
  request.connect_timeout_ms = kConnectTimeoutMs;
  request.timeout_ms = kTotalTimeoutMs;
  request.no_proxy = "localhost,127.0.0.1,::1";
  request.max_reply_bytes = kUploadReplyMaxBytes;
  HttpReply reply = send_http_in_process(request);
  if (!reply.ok()) return Error{reply.failure_text};
  long status = reply.status;
  const std::string& body = reply.body;
  if (status < 200 || status > 299)
    return Error{"diagnostics upload failed: HTTP " + std::to_string(status) + " " + output_excerpt(body)};
  return read_record_text<DiagnosticsUploadResponse>(body);
}

Result<Json> upload_diagnostic_report(AppState& state, const std::string& report_id) {
  auto logger = current_logger();
  if (!logger) return Error{"Logging runtime unavailable"};
  ZARVO_TRY_ASSIGN(Json settings, read_app_settings(state));
  LogSettings log_settings = read_log_settings(settings);
  if (!log_settings.report_endpoint) return Error{"No diagnostics report endpoint configured"};
  auto lock = report_upload_lock(report_file_slug(report_id));
  std::lock_guard guard(*lock);
  const auto& data_dir = logger->data_dir;
  ZARVO_TRY_ASSIGN(DiagnosticReportRecord record, load_diagnostic_report(data_dir, "pending", report_id));
  std::filesystem::path bundle_path;
  if (record.bundle_file_name) {
    // Only a file name inside "export" is taken, whatever the report file says.
    std::filesystem::path name = std::filesystem::path(*record.bundle_file_name).filename();
    if (name.empty() || name == "." || name == "..") return Error{"invalid bundle file name"};
    bundle_path = diagnostic_export_dir(data_dir) / name;
  } else {
    ZARVO_TRY_ASSIGN(bundle_path, export_report_bundle(state, report_id));
    record.bundle_file_name = bundle_path.filename().string();
  }
  std::string metadata =
      json_compact_text(upload_metadata(record, current_build_info(), log_settings.json_string_limit));
  ZARVO_TRY_ASSIGN(std::string bundle, read_file_bytes(bundle_path));
  ZARVO_TRY_ASSIGN(DiagnosticsUploadResponse response,
                   upload_diagnostic_bundle(*log_settings.report_endpoint, metadata, bundle, record.id));
  record.status = "uploaded";
  record.updated_at = now_millis_text();
  record.uploaded_at = now_millis_text();
  record.last_attempt_at = now_millis_text();
  record.dedupe_key = response.dedupe_key;
  ZARVO_TRY_STATUS(move_diagnostic_report(data_dir, "pending", "uploaded", record));
  return Json{{"success", true},
              {"report", diagnostic_report_record_to_value(record)},
              {"response", diagnostics_upload_response_to_value(response)}};
}

}  // namespace zarvo
