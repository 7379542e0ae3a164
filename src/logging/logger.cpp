// The logger's delivery path: redaction and the display line on the caller's
// thread, then one queue send; file work happens on the writer thread.
#include "logging/logger.h"

#include <atomic>
#include <mutex>

#include "helpers/time_ids.h"
#include "logging/redaction.h"

namespace zarvo {

namespace {

constexpr size_t kDisplayLimit = 320;

// Written once under the mutex, then only read; the atomic flag lets readers
// skip the mutex.
std::mutex g_publish_mutex;
std::shared_ptr<LoggerState> g_logger;
std::atomic<bool> g_published{false};

}  // namespace

std::shared_ptr<LoggerState> publish_logger(std::shared_ptr<LoggerState> state) {
  std::lock_guard lock(g_publish_mutex);
  if (!g_logger) {
    g_logger = std::move(state);
    g_published.store(true, std::memory_order_release);
  }
  return g_logger;
}

std::shared_ptr<LoggerState> current_logger() {
  if (!g_published.load(std::memory_order_acquire)) return nullptr;
  return g_logger;
}

void deliver_log_record(LoggerState& state, AppLogRecord record, std::optional<std::string> display) {
  record.build = clone_build_info(state.build);
  const size_t limit = state.settings.field_string_limit;
  record.message = redact_text(record.message, limit);
  if (record.fields) {
    if (record.fields->is_null()) record.fields.reset();
    else record.fields = redact_log_fields(*record.fields, limit);
  }
  std::string line = display ? redact_text(*display, kDisplayLimit)
                             : record.ts + " | [" + record.category + "][" + record.event + "] " +
                                   redact_text(record.message, kDisplayLimit);
  if (state.recent_lines) push_recent_log_line(*state.recent_lines, std::move(line));
  state.sender.send(std::move(record));
}

void write_log_record(AppLogRecord record, std::optional<std::string> display) {
  auto state = current_logger();
  if (!state) return;
  deliver_log_record(*state, std::move(record), std::move(display));
}

void log_event(LogSource source, LogLevel level, std::string category, std::string event, std::string message,
               Json fields, std::optional<std::string> display) {
  if (!current_logger()) return;
  AppLogRecord record;
  record.ts = now_millis_text();
  record.level = level;
  record.source = source;
  record.category = std::move(category);
  record.event = std::move(event);
  record.message = std::move(message);
  if (!fields.is_null()) record.fields = std::move(fields);
  record.build = current_build_info();
  record.privacy = LogPrivacy::kLocal;
  std::string shown = display ? std::move(*display) : record.message;
  write_log_record(std::move(record), std::move(shown));
}

Json recent_log_lines_json(size_t n) {
  Json lines = Json::array();
  if (auto state = current_logger(); state && state->recent_lines)
    for (auto& line : recent_log_lines_snapshot(*state->recent_lines, n)) lines.push_back(std::move(line));
  return Json{{"lines", std::move(lines)}};
}

}  // namespace zarvo
