// The warning records of start-up: "[Zarvo <what>] <error>" with the fields
// {"error": <error>}, source "host". Records made before logging has started
// are held and written once it has.
#pragma once

#include <string>
#include <vector>

#include "json/json_write.h"

namespace zarvo {

struct StartupLogRecord {
  std::string category;
  std::string event;
  std::string message;
  Json fields;
};

// "[Zarvo model config] " + error, fields {"error": error}.
StartupLogRecord startup_failure_record(std::string category, std::string event, std::string_view prefix,
                                        const std::string& error);
// Hands the record to the log (dropped when logging is off).
void log_startup_record(const StartupLogRecord& record);

}  // namespace zarvo
