// Diagnostic reports: one JSON file each under "diagnostic-reports", in the
// folder of its status ("pending", "uploaded", "failed"); bundles lie in
// "export". Nothing is cached: every operation reads or writes the files.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "records/record.h"

namespace zarvo {

struct DiagnosticReportRecord {
  std::string id;
  std::string trigger;
  std::string status;
  std::string created_at;
  std::string updated_at;
  std::string summary;
  bool include_advanced_context = false;
  std::optional<std::string> last_error;
  std::optional<std::string> uploaded_at;
  std::optional<std::string> last_attempt_at;
  std::optional<std::string> dedupe_key;
  std::optional<std::string> bundle_file_name;
  Json metadata;

  bool operator==(const DiagnosticReportRecord&) const = default;

  static constexpr std::string_view record_name = "DiagnosticReportRecord";
  static constexpr auto record_fields() {
    return std::tuple{
        field("id", &DiagnosticReportRecord::id),
        field("trigger", &DiagnosticReportRecord::trigger),
        field("status", &DiagnosticReportRecord::status),
        field("createdAt", &DiagnosticReportRecord::created_at),
        field("updatedAt", &DiagnosticReportRecord::updated_at),
        field("summary", &DiagnosticReportRecord::summary),
        field("includeAdvancedContext", &DiagnosticReportRecord::include_advanced_context),
        field("lastError", &DiagnosticReportRecord::last_error, kOmitUnset),
        field("uploadedAt", &DiagnosticReportRecord::uploaded_at, kOmitUnset),
        field("lastAttemptAt", &DiagnosticReportRecord::last_attempt_at, kOmitUnset),
        field("dedupeKey", &DiagnosticReportRecord::dedupe_key, kOmitUnset),
        field("bundleFileName", &DiagnosticReportRecord::bundle_file_name, kOmitUnset),
        field("metadata", &DiagnosticReportRecord::metadata),
    };
  }
};

// data_dir/diagnostic-reports
std::filesystem::path diagnostic_reports_dir(const std::filesystem::path& data_dir);
// data_dir/diagnostic-reports/export
std::filesystem::path diagnostic_export_dir(const std::filesystem::path& data_dir);
// Creates "pending", "uploaded", "failed" and "export", in that order.
Status ensure_diagnostic_report_dirs(const std::filesystem::path& data_dir);
// "failed" and "uploaded" name their folders; every other status is "pending".
std::string_view report_status_folder(std::string_view status);
// The file name of a report id: its slug (separators and dots as "-") + ".json".
std::string report_file_slug(std::string_view id);
std::filesystem::path diagnostic_report_path(const std::filesystem::path& status_dir, std::string_view id);

Status save_diagnostic_report(const std::filesystem::path& data_dir, std::string_view status,
                              const DiagnosticReportRecord& record);
Result<DiagnosticReportRecord> load_diagnostic_report(const std::filesystem::path& data_dir, std::string_view status,
                                                      std::string_view id);
// A file that is not there counts as removed.
Status remove_diagnostic_report(const std::filesystem::path& data_dir, std::string_view status, std::string_view id);
Status move_diagnostic_report(const std::filesystem::path& data_dir, std::string_view old_status,
                              std::string_view new_status, const DiagnosticReportRecord& record);
// Every readable report of the status folder, newest createdAt first (bytewise).
std::vector<DiagnosticReportRecord> list_diagnostic_reports(const std::filesystem::path& data_dir,
                                                            std::string_view status);
Json diagnostic_report_record_to_value(const DiagnosticReportRecord& record);

}  // namespace zarvo
