// The diagnostics upload over libcurl, in process. Only http and https are
// allowed, redirects are not followed, and both the connection and the whole
// exchange have time-outs, so a stalled endpoint cannot hold the channel.
#include "diagnostics/report_upload.h"

#include <curl/curl.h>

#include <map>
#include <memory>
#include <mutex>

#include "app_state/app_state.h"
#include "diagnostics/bundle_export.h"
#include "helpers/text_bounds.h"
#include "helpers/time_ids.h"
#include "http_utils/curl_easy.h"
#include "logging/file_io.h"
#include "logging/logger.h"
#include "logging/redaction.h"
#include "logging/report_locks.h"
#include "logging/report_store.h"

namespace zarvo {

namespace {

constexpr long kConnectTimeoutSeconds = 15;
constexpr long kTotalTimeoutSeconds = 300;

// One lock per report id: a second upload of the same report waits, then
// finds it no longer pending, so it is never sent twice.
std::shared_ptr<std::mutex> report_upload_lock(const std::string& id) {
  static ReportLocks table;
  return report_lock(table, id);
}

// The report's texts (a summary and content a person typed, a context a page
// sent) may quote keys: they leave redacted as in the bundle beside them.
Json upload_metadata(const DiagnosticReportRecord& record, const BuildInfo& build, size_t json_limit) {
  return redact_json_value(
      Json{{"reportId", record.id},        {"trigger", record.trigger},  {"createdAt", record.created_at},
           {"summary", record.summary},    {"metadata", record.metadata}, {"app", "Zarvo"},
           {"version", build.app_version}, {"platform", build.platform}, {"channel", build.channel},
           {"buildType", build.build_type}},
      json_limit);
}

}  // namespace

Json diagnostics_upload_response_to_value(const DiagnosticsUploadResponse& response) {
  return record_to_value(response);
}

Result<DiagnosticsUploadResponse> upload_diagnostic_bundle(const std::string& endpoint, const std::string& metadata,
                                                           const std::string& bundle, const std::string& report_id) {
  ZARVO_TRY_ASSIGN(CurlEasy http, CurlEasy::create("failed to initialise the HTTP client"));
  CURL* curl = http.handle();
  std::unique_ptr<curl_mime, decltype(&curl_mime_free)> form(curl_mime_init(curl), curl_mime_free);
  curl_mimepart* part = curl_mime_addpart(form.get());
  curl_mime_name(part, "metadata");
  curl_mime_data(part, metadata.data(), metadata.size());
  part = curl_mime_addpart(form.get());
  curl_mime_name(part, "bundle");
  curl_mime_data(part, bundle.data(), bundle.size());
  std::string file_name = report_id + ".zip";
  curl_mime_filename(part, file_name.c_str());
  if (CURLcode code = curl_mime_type(part, "application/zip"); code != CURLE_OK) return Error{curl_easy_strerror(code)};

  curl_easy_setopt(curl, CURLOPT_URL, endpoint.c_str());
  curl_easy_setopt(curl, CURLOPT_MIMEPOST, form.get());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, kConnectTimeoutSeconds);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT, kTotalTimeoutSeconds);
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
  http.collect_body();
  if (CURLcode code = curl_easy_perform(curl); code != CURLE_OK) return Error{curl_easy_strerror(code)};
  long status = http.response_code();
  const std::string& body = http.body();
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
