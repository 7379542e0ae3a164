// The host-log time window test of the diagnostic report excerpt.
#include "diagnostics/log_window.h"

#include <algorithm>
#include <optional>
#include <string>

#include "helpers/text_paths.h"
#include "helpers/time_ids.h"

namespace zarvo {

namespace {

std::optional<int64_t> line_instant(std::string_view line) {
  auto value = parse_json_value(line);
  if (!value || !value->is_object()) return std::nullopt;
  auto it = value->find("ts");
  if (it == value->end() || !it->is_string()) return std::nullopt;
  const std::string& ts = it->get_ref<const std::string&>();
  if (!ts.empty() && ts.size() <= 18 && ts.find_first_not_of("0123456789") == std::string::npos) {
    return static_cast<int64_t>(std::stoll(ts));
  }
  return parse_rfc3339_instant(ts);
}

}  // namespace

bool log_line_within_window(int64_t now_ms, int64_t window_minutes, std::string_view line) {
  auto instant = line_instant(line);
  if (!instant) return false;
  const __int128 window = static_cast<__int128>(std::max<int64_t>(window_minutes, 1)) * 60000;
  const __int128 age = static_cast<__int128>(now_ms) - *instant;
  return age <= window;
}

}  // namespace zarvo
