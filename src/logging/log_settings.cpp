// Reading the logging settings out of the settings object.
#include "logging/log_settings.h"

#include "app_state/settings_keys.h"
#include "helpers/text_basics.h"

namespace zarvo {

std::optional<uint64_t> read_u64_setting(const Json& settings, std::string_view key) {
  if (!settings.is_object()) return std::nullopt;
  auto it = settings.find(std::string(key));
  if (it == settings.end()) return std::nullopt;
  const Json& v = *it;
  if (v.is_number_unsigned()) return v.get<uint64_t>();
  if (v.is_number_integer()) {
    int64_t i = v.get<int64_t>();
    return i < 0 ? 0 : static_cast<uint64_t>(i);
  }
  if (!v.is_string()) return std::nullopt;
  std::string_view text = trim_view(v.get_ref<const std::string&>());
  if (!text.empty() && text[0] == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  uint64_t n = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    uint64_t d = static_cast<uint64_t>(c - '0');
    if (n > (UINT64_MAX - d) / 10) return std::nullopt;
    n = n * 10 + d;
  }
  return n;
}

LogSettings read_log_settings(const Json& settings) {
  LogSettings out;
  if (!settings.is_object()) return out;
  if (auto it = settings.find(settings_key::kDiagnosticsReportEndpoint); it != settings.end() && it->is_string()) {
    std::string_view endpoint = trim_view(it->get_ref<const std::string&>());
    if (!endpoint.empty()) out.report_endpoint = std::string(endpoint);
  }
  if (auto days = read_u64_setting(settings, settings_key::kReleaseLogRetentionDays); days && *days > 0)
    out.retention_days = *days;
  if (auto mb = read_u64_setting(settings, settings_key::kReleaseLogMaxFileMb); mb && *mb > 0) out.max_file_mb = *mb;
  return out;
}

}  // namespace zarvo
