// Sending a pending diagnostic report with its bundle to the diagnostics
// endpoint named in the settings, and moving it to "uploaded" on success.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/result.h"
#include "records/record.h"

namespace zarvo {

struct AppState;

// The endpoint's answer to a successful upload.
struct DiagnosticsUploadResponse {
  std::string report_id;
  std::string received_at;
  int64_t retention_days = 0;
  std::string dedupe_key;

  static constexpr std::string_view record_name = "DiagnosticsUploadResponse";
  static constexpr auto record_fields() {
    return std::tuple{
        field("reportId", &DiagnosticsUploadResponse::report_id),
        field("receivedAt", &DiagnosticsUploadResponse::received_at),
        field("retentionDays", &DiagnosticsUploadResponse::retention_days),
        field("dedupeKey", &DiagnosticsUploadResponse::dedupe_key),
    };
  }
};

Json diagnostics_upload_response_to_value(const DiagnosticsUploadResponse& response);

// One multipart POST ("metadata", then "bundle" as <id>.zip, application/zip)
// with connect and total time-outs. A status outside 2xx fails with
// "diagnostics upload failed: HTTP <code> <body>".
Result<DiagnosticsUploadResponse> upload_diagnostic_bundle(const std::string& endpoint, const std::string& metadata,
                                                           const std::string& bundle, const std::string& report_id);
// The "logs:upload-report" body: {"success", "report", "response"}.
Result<Json> upload_diagnostic_report(AppState& state, const std::string& report_id);

}  // namespace zarvo
