// Reading package JSON values and converting editor times.
#include "manuscripts/package_json.h"

#include <chrono>
#include <cmath>
#include <filesystem>
#include <limits>
#include <system_error>

#include "helpers/json_members.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"

namespace zarvo {

std::optional<std::string> text_member(const Json& object, std::string_view key) {
  const Json* found = find_member(object, key);
  if (found == nullptr || !found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

const Json* find_pointer(const Json& value, std::string_view pointer) {
  if (pointer.empty()) return &value;
  if (pointer.front() != '/') return nullptr;
  const Json* at = &value;
  size_t pos = 1;
  while (true) {
    size_t end = pointer.find('/', pos);
    std::string token(pointer.substr(pos, end == std::string_view::npos ? std::string_view::npos : end - pos));
    std::string unescaped;
    for (size_t i = 0; i < token.size(); ++i) {
      if (token[i] == '~' && i + 1 < token.size() && (token[i + 1] == '0' || token[i + 1] == '1')) {
        unescaped += token[i + 1] == '0' ? '~' : '/';
        ++i;
      } else {
        unescaped += token[i];
      }
    }
    if (at->is_object()) {
      auto it = at->find(unescaped);
      if (it == at->end()) return nullptr;
      at = &*it;
    } else if (at->is_array()) {
      if (unescaped.empty() || unescaped.find_first_not_of("0123456789") != std::string::npos ||
          (unescaped.size() > 1 && unescaped[0] == '0') || unescaped.size() > 18) {
        return nullptr;
      }
      size_t index = std::stoull(unescaped);
      if (index >= at->size()) return nullptr;
      at = &(*at)[index];
    } else {
      return nullptr;
    }
    if (end == std::string_view::npos) return at;
    pos = end + 1;
  }
}

int64_t round_saturated(double value) {
  if (std::isnan(value)) return 0;
  double rounded = std::round(value);
  if (rounded >= 9.223372036854775807e18) return std::numeric_limits<int64_t>::max();
  if (rounded <= -9.223372036854775808e18) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(rounded);
}

int64_t ms_to_frames(int64_t ms, int64_t fps) {
  return round_saturated(static_cast<double>(ms) / 1000.0 * static_cast<double>(fps));
}

int64_t package_clock_ms() { return std::max<int64_t>(now_millis(), 0); }

std::string default_package_id(std::string_view kind) {
  return std::string(kind) + "-" + std::to_string(package_clock_ms());
}

std::optional<int64_t> file_modified_ms(const HeldFolder& folder, const std::filesystem::path& inner) {
  std::optional<struct stat> info = folder.entry(inner);
  if (!info || S_ISLNK(info->st_mode)) return std::nullopt;
  return modified_time_ms(info->st_mtim);
}

std::optional<int64_t> modified_time_ms(const timespec& modified) {
  const auto since = std::chrono::seconds(modified.tv_sec) + std::chrono::nanoseconds(modified.tv_nsec);
  const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(since).count();
  if (since.count() < 0 || ms < 0) return std::nullopt;
  return static_cast<int64_t>(ms);
}

std::string package_path_text(const std::filesystem::path& path) { return utf8_lossy(path.native()); }

}  // namespace zarvo

namespace zarvo {
int64_t saturating_add(int64_t a, int64_t b) {
  int64_t sum = 0;
  if (!__builtin_add_overflow(a, b, &sum)) return sum;
  return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
}
}  // namespace zarvo
