// Trace and debug lines as application log records.
#include "logging/trace_log.h"

#include "helpers/time_ids.h"
#include "logging/logger.h"
#include "logging/redaction.h"

namespace zarvo {

namespace {

// Generous: the transport's lines carry diagnostics and answer bodies.
constexpr size_t kTraceLimit = 8000;

void write_legacy_line(const char* event, std::string_view text) {
  log_event(LogSource::kHost, LogLevel::kDebug, "app.lifecycle", event, trace_log_message(text));
}

}  // namespace

std::string trace_log_message(std::string_view text) {
  return now_millis_text() + " | " + redact_text(text, kTraceLimit);
}

void log_trace(const AppState* state, std::string_view text) {
  (void)state;
  write_legacy_line("legacy.trace", text);
}

void log_debug(const AppState* state, std::string_view text) {
  (void)state;
  write_legacy_line("legacy.debug", text);
}

}  // namespace zarvo
