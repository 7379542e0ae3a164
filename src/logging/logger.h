// The process-wide logger: LoggerState, published once by logging start-up,
// and the two ways records reach it. Logging never fails its caller: before
// start-up, or once the writer is gone, records are dropped silently.
#pragma once

#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "logging/log_record.h"
#include "logging/log_settings.h"
#include "logging/log_writer.h"
#include "logging/recent_lines.h"

namespace zarvo {

struct LoggerState {
  LogSender sender;
  std::shared_ptr<std::thread> writer_thread;  // kept, never joined
  std::filesystem::path data_dir;
  BuildInfo build;
  LogSettings settings;
  std::shared_ptr<RecentLogLines> recent_lines;
  // Whether the run before this one ended without a clean exit; fixed for the run.
  bool previous_unclean_shutdown = false;
};

// Publishes the logger unless one is already published; answers the one in force.
std::shared_ptr<LoggerState> publish_logger(std::shared_ptr<LoggerState> state);
// The published logger, or null before start-up.
std::shared_ptr<LoggerState> current_logger();

// Builds a host-side record and delivers it. `fields` null means none.
void log_event(LogSource source, LogLevel level, std::string category, std::string event, std::string message,
               Json fields = nullptr, std::optional<std::string> display = std::nullopt);
// Redacts and delivers an already built record to the published logger.
void write_log_record(AppLogRecord record, std::optional<std::string> display = std::nullopt);
// The same for a given logger state (used by the published path and tests).
void deliver_log_record(LoggerState& state, AppLogRecord record, std::optional<std::string> display);

// {"lines": [newest first, at most max(n,1)]}; empty before start-up.
Json recent_log_lines_json(size_t n);

}  // namespace zarvo
