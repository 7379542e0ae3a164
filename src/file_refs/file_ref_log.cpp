// File operation and resolution log records.
#include "file_refs/file_ref_log.h"

#include <string>

#include "file_refs/file_reference.h"
#include "helpers/time_ids.h"
#include "logging/host_log.h"
#include "logging/logger.h"

namespace zarvo {

namespace {

void write_record(const AppState& state, std::string category, std::string event, std::string message, Json fields) {
  std::string display = now_millis_text() + " | " + message;
  log_event(LogSource::kHost, LogLevel::kDebug, std::move(category), std::move(event), message, std::move(fields),
            std::move(display));
  log_debug(state, message);
}

}  // namespace

void log_file_operation(const AppState& state, std::string_view operation, const Json& detail) {
  std::string message = "[file-op] operation=" + std::string(operation) + " detail=" + json_compact_text(detail);
  write_record(state, "file.operation", std::string(operation), std::move(message),
               Json{{"operation", operation}, {"detail", detail}});
}

void log_file_path_resolution(const AppState& state, std::string_view stage, std::string_view reference,
                              const Json& detail) {
  std::string kind(classify_file_reference(reference));
  std::string source = shorten_for_log(reference);
  std::string message = "[file-path] stage=" + std::string(stage) + " kind=" + kind + " source=" + source +
                        " detail=" + json_compact_text(detail);
  write_record(state, "file.path", "resolve", std::move(message),
               Json{{"stage", stage}, {"kind", kind}, {"source", source}, {"detail", detail}});
}

}  // namespace zarvo
