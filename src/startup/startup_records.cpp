// Start-up's warning records.
#include "startup/startup_records.h"

#include "logging/logger.h"

namespace zarvo {

StartupLogRecord startup_failure_record(std::string category, std::string event, std::string_view prefix,
                                        const std::string& error) {
  return StartupLogRecord{std::move(category), std::move(event), std::string(prefix) + error, Json{{"error", error}}};
}

void log_startup_record(const StartupLogRecord& record) {
  log_event(LogSource::kHost, LogLevel::kWarn, record.category, record.event, record.message, record.fields);
}

}  // namespace zarvo
