// LogSettings: the three logging values the user can set in the settings
// object and the fixed limits of logging, excerpts, redaction and bundles.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "json/json_write.h"

namespace zarvo {

struct LogSettings {
  std::optional<std::string> report_endpoint;
  uint64_t retention_days = 7;
  uint64_t max_file_mb = 10;
  uint64_t archive_keep_per_channel = 5;
  uint64_t recent_preview_limit = 200;
  int64_t host_log_window_minutes = 10;
  uint64_t field_string_limit = 16384;
  uint64_t json_string_limit = 4096;
  uint64_t max_excerpt_chars = 8388608;
  uint64_t target_upload_bytes = 2097152;
};

// Reads the settings object; a value that is not an object gives the defaults.
LogSettings read_log_settings(const Json& settings);
// A count setting: a non-negative JSON integer, a negative one as 0, or a text
// of decimal digits (optional leading "+", trimmed) that fits in 64 bits.
std::optional<uint64_t> read_u64_setting(const Json& settings, std::string_view key);

}  // namespace zarvo
