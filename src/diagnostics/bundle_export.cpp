// Writing the diagnostic bundle with libzip: Deflate entries in a fixed
// order, each with the ZIP minimum time and mode 0644, so two exports of the
// same state differ only where the state differs.
#include "diagnostics/bundle_export.h"

#include <sys/stat.h>
#include <utility>
#include <zip.h>

#include <deque>
#include <map>
#include <memory>
#include <mutex>

#include "app_state/app_state.h"
#include "app_state/store_access.h"
#include "diagnostics/diagnostics_snapshot.h"
#include "helpers/text_basics.h"
#include "helpers/text_paths.h"
#include "helpers/time_ids.h"
#include "diagnostics/log_window.h"
#include "records/runtime_records.h"
#include "records/session_runtime_records.h"
#include "logging/file_io.h"
#include "logging/logger.h"
#include "logging/redaction.h"
#include "logging/report_locks.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr uint64_t kReserve = 262144;
constexpr uint64_t kReserveAdvanced = 524288;
constexpr size_t kFallbackLines = 200;
constexpr size_t kTraceKeep = 200;

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    std::string_view line = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (end != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return lines;
}

std::string join_lines(const std::vector<std::string_view>& lines) {
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i) out.push_back('\n');
    out.append(lines[i]);
  }
  return out;
}

// One lock per report id, so two exports of one report do not write its
// archive at the same time.
std::shared_ptr<std::mutex> report_export_lock(const std::string& id) {
  static ReportLocks table;
  return report_lock(table, id);
}

class ZipWriter {
 public:
  Status open(const fs::path& path) {
    path_ = path;
    int error = 0;
    archive_ = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
    if (!archive_) {
      zip_error_t ze;
      zip_error_init_with_code(&ze, error);
      std::string text = zip_error_strerror(&ze);
      zip_error_fini(&ze);
      return Error{text};
    }
    return ok_status();
  }
  ~ZipWriter() {
    if (archive_) zip_discard(archive_);
  }
  Status add(const char* name, std::string content) {
    contents_.push_back(std::move(content));
    const std::string& data = contents_.back();
    zip_source_t* source = zip_source_buffer(archive_, data.data(), data.size(), 0);
    if (!source) return last_error();
    zip_int64_t index = zip_file_add(archive_, name, source, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) {
      zip_source_free(source);
      return last_error();
    }
    auto i = static_cast<zip_uint64_t>(index);
    if (zip_set_file_compression(archive_, i, ZIP_CM_DEFLATE, 0) < 0 ||
        zip_file_set_dostime(archive_, i, 0, (0 << 9) | (1 << 5) | 1, 0) < 0 ||
        zip_file_set_external_attributes(archive_, i, 0, ZIP_OPSYS_UNIX, static_cast<zip_uint32_t>(0100644) << 16) < 0)
      return last_error();
    return ok_status();
  }
  Status close() {
    if (zip_close(archive_) < 0) return last_error();
    archive_ = nullptr;
    // libzip writes its output with the umask's mode; a bundle holds the
    // user's logs and is theirs alone (its folder is too).
    ::chmod(path_.c_str(), 0600);
    return ok_status();
  }

 private:
  Status last_error() { return Error{zip_strerror(archive_)}; }
  zip_t* archive_ = nullptr;
  fs::path path_;
  std::deque<std::string> contents_;  // kept until close: libzip reads them then
};

}  // namespace

uint64_t bundle_log_budget(const LogSettings& settings, bool include_advanced_context) {
  uint64_t reserve = include_advanced_context ? kReserveAdvanced : kReserve;
  uint64_t room = settings.target_upload_bytes > reserve ? settings.target_upload_bytes - reserve : 0;
  return std::min<uint64_t>(settings.max_excerpt_chars, std::max<uint64_t>(16384, room / 2));
}

std::string read_current_log_excerpt(const fs::path& data_dir, std::string_view channel, const LogSettings& settings) {
  auto text = read_file_bytes(data_dir / "logs" / "current" / (std::string(channel) + ".ndjson"));
  if (!text.ok() || !is_valid_utf8(*text)) return "";
  const int64_t now = now_millis();
  auto lines = split_lines(*text);
  std::vector<std::string_view> kept;
  for (auto line : lines) {
    if (log_line_within_window(now, settings.host_log_window_minutes, line)) kept.push_back(line);
  }
  if (kept.empty()) {
    size_t from = lines.size() > kFallbackLines ? lines.size() - kFallbackLines : 0;
    kept.assign(lines.begin() + static_cast<std::ptrdiff_t>(from), lines.end());
  }
  return join_lines(kept);
}

Json build_advanced_context(const AppState& state) {
  auto context = with_store(state, [](const AppStore& store) {
    Json sessions = Json::array(), tasks = Json::array();
    const auto& transcripts = store_list<SessionTranscriptRecord>(std::as_const(store));
    const auto& traces = store_list<RuntimeTrace>(store);
    for (size_t i = 0; i < transcripts.size() && i < kTraceKeep; ++i) sessions.push_back(to_json_value(transcripts[i]));
    for (size_t i = 0; i < traces.size() && i < kTraceKeep; ++i) tasks.push_back(to_json_value(traces[i]));
    return Json{{"sessionTrace", std::move(sessions)}, {"taskTrace", std::move(tasks)}};
  });
  return context.ok() ? std::move(context).value() : Json(nullptr);
}

Json build_redaction_manifest() {
  return Json{{"version", 1},
              {"policies",
               {"authorization_removed", "api_key_removed", "cookie_removed", "path_redacted", "raw_body_truncated"}}};
}

std::string build_feedback_log_text(const fs::path& data_dir, const LogSettings& settings) {
  const uint64_t budget = bundle_log_budget(settings, false) / 2;
  std::string host(trim_view(redact_text(read_current_log_excerpt(data_dir, "host", settings), budget)));
  std::string renderer(trim_view(redact_text(read_current_log_excerpt(data_dir, "renderer", settings), budget)));
  std::string text = "[host]\n" + host + "\n\n[renderer]\n" + renderer;
  return std::string(trim_view(text));
}

Result<fs::path> export_diagnostic_bundle(const fs::path& data_dir, AppState& state, const LogSettings& settings,
                                          const DiagnosticReportRecord& record) {
  ZARVO_TRY_STATUS(ensure_diagnostic_report_dirs(data_dir));
  fs::path path = diagnostic_export_dir(data_dir) / (path_to_slug(record.id) + ".zip");
  auto lock = report_export_lock(path.filename().string());
  std::lock_guard guard(*lock);

  ZipWriter zip;
  ZARVO_TRY_STATUS(zip.open(path));
  ZARVO_TRY_ASSIGN(Json snapshot, build_diagnostics_snapshot(state));
  const size_t json_limit = settings.json_string_limit;
  Json report = redact_json_value(Json{{"report", diagnostic_report_record_to_value(record)},
                                       {"hostLogWindowMinutes", settings.host_log_window_minutes},
                                       {"targetUploadBytes", settings.target_upload_bytes}},
                                  json_limit);
  const uint64_t budget = bundle_log_budget(settings, record.include_advanced_context);
  std::string host = redact_text(read_current_log_excerpt(data_dir, "host", settings), budget);
  std::string renderer = redact_text(read_current_log_excerpt(data_dir, "renderer", settings), budget);

  ZARVO_TRY_STATUS(zip.add("report.json", json_pretty_text(report)));
  ZARVO_TRY_STATUS(zip.add("host.ndjson", std::move(host)));
  ZARVO_TRY_STATUS(zip.add("renderer.ndjson", std::move(renderer)));
  ZARVO_TRY_STATUS(zip.add("runtime-summary.json", json_pretty_text(redact_json_value(snapshot, json_limit))));
  if (record.include_advanced_context)
    ZARVO_TRY_STATUS(zip.add("advanced-context.json",
                             json_pretty_text(redact_json_value(build_advanced_context(state), json_limit))));
  ZARVO_TRY_STATUS(zip.add("redaction-manifest.json", json_pretty_text(build_redaction_manifest())));
  ZARVO_TRY_STATUS(zip.close());
  return path;
}

Result<fs::path> export_report_bundle(AppState& state, std::string_view report_id) {
  auto logger = current_logger();
  if (!logger) return Error{"Logging runtime unavailable"};
  ZARVO_TRY_ASSIGN(Json settings, read_app_settings(state));
  LogSettings log_settings = read_log_settings(settings);
  ZARVO_TRY_ASSIGN(DiagnosticReportRecord record, load_diagnostic_report(logger->data_dir, "pending", report_id));
  ZARVO_TRY_ASSIGN(fs::path path, export_diagnostic_bundle(logger->data_dir, state, log_settings, record));
  record.bundle_file_name = path.filename().string();
  record.updated_at = now_millis_text();
  ZARVO_TRY_STATUS(save_diagnostic_report(logger->data_dir, "pending", record));
  return path;
}

Result<DiagnosticReportRecord> create_diagnostic_report(const fs::path& data_dir, AppState& state,
                                                        const LogSettings& settings, std::string trigger,
                                                        std::string summary, bool include_advanced_context,
                                                        Json metadata) {
  DiagnosticReportRecord record;
  record.id = make_id("diagnostic-report");
  record.trigger = std::move(trigger);
  record.status = "pending";
  record.created_at = now_millis_text();
  record.updated_at = now_millis_text();
  record.summary = std::move(summary);
  if (metadata.is_object()) {
    auto it = metadata.find("error");
    if (it != metadata.end() && it->is_string()) record.last_error = it->get<std::string>();
  }
  record.include_advanced_context = include_advanced_context;
  record.metadata = std::move(metadata);
  ZARVO_TRY_ASSIGN(fs::path path, export_diagnostic_bundle(data_dir, state, settings, record));
  if (path.has_filename()) record.bundle_file_name = path.filename().string();
  ZARVO_TRY_STATUS(save_diagnostic_report(data_dir, "pending", record));
  return record;
}

}  // namespace zarvo
