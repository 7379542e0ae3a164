// The diagnostic report files.
#include "logging/report_store.h"

#include <algorithm>
#include <system_error>

#include "core/paths.h"
#include "helpers/text_paths.h"
#include "logging/file_io.h"

namespace zarvo {

namespace fs = std::filesystem;

fs::path diagnostic_reports_dir(const fs::path& data_dir) { return data_dir / "diagnostic-reports"; }
fs::path diagnostic_export_dir(const fs::path& data_dir) { return diagnostic_reports_dir(data_dir) / "export"; }

Status ensure_diagnostic_report_dirs(const fs::path& data_dir) {
  for (const char* name : {"pending", "uploaded", "failed", "export"})
    ZARVO_TRY_STATUS(create_private_dirs(diagnostic_reports_dir(data_dir) / name));
  return ok_status();
}

std::string_view report_status_folder(std::string_view status) {
  if (status == "failed") return "failed";
  if (status == "uploaded") return "uploaded";
  return "pending";
}

std::string report_file_slug(std::string_view id) { return path_to_slug(id); }

fs::path diagnostic_report_path(const fs::path& status_dir, std::string_view id) {
  return status_dir / (report_file_slug(id) + ".json");
}

namespace {

fs::path status_dir(const fs::path& data_dir, std::string_view status) {
  return diagnostic_reports_dir(data_dir) / std::string(report_status_folder(status));
}

}  // namespace

Status save_diagnostic_report(const fs::path& data_dir, std::string_view status, const DiagnosticReportRecord& record) {
  ZARVO_TRY_STATUS(ensure_diagnostic_report_dirs(data_dir));
  return write_file_replacing(diagnostic_report_path(status_dir(data_dir, status), record.id), record_text(record));
}

Result<DiagnosticReportRecord> load_diagnostic_report(const fs::path& data_dir, std::string_view status,
                                                      std::string_view id) {
  ZARVO_TRY_ASSIGN(std::string text, read_file_bytes(diagnostic_report_path(status_dir(data_dir, status), id)));
  return read_record_text<DiagnosticReportRecord>(text);
}

Status remove_diagnostic_report(const fs::path& data_dir, std::string_view status, std::string_view id) {
  fs::path path = diagnostic_report_path(status_dir(data_dir, status), id);
  std::error_code ec;
  if (!fs::exists(fs::symlink_status(path, ec)) || ec) return ok_status();
  fs::remove(path, ec);
  if (ec) return Error{io_error_text(ec)};
  return ok_status();
}

Status move_diagnostic_report(const fs::path& data_dir, std::string_view old_status, std::string_view new_status,
                              const DiagnosticReportRecord& record) {
  ZARVO_TRY_STATUS(remove_diagnostic_report(data_dir, old_status, record.id));
  return save_diagnostic_report(data_dir, new_status, record);
}

std::vector<DiagnosticReportRecord> list_diagnostic_reports(const fs::path& data_dir, std::string_view status) {
  std::vector<DiagnosticReportRecord> records;
  std::error_code ec;
  fs::directory_iterator it(status_dir(data_dir, status), ec);
  if (ec) return records;
  for (; it != fs::directory_iterator(); it.increment(ec)) {
    if (ec) break;
    auto text = read_file_bytes(it->path());
    if (!text.ok()) continue;
    auto record = read_record_text<DiagnosticReportRecord>(*text);
    if (record.ok()) records.push_back(std::move(record).value());
  }
  std::stable_sort(records.begin(), records.end(),
                   [](const auto& a, const auto& b) { return a.created_at > b.created_at; });
  return records;
}

Json diagnostic_report_record_to_value(const DiagnosticReportRecord& record) { return record_to_value(record); }

}  // namespace zarvo
