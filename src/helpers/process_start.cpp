// This process's start time, from /proc/self/stat and the boot clock.
#include "helpers/process_start.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>

namespace zarvo {

namespace {

using Clock = std::chrono::system_clock;

// Taken as the program is loaded, before any of its threads runs: the
// latest the process can have started.
const Clock::time_point kLoadedAt = Clock::now();

// The start ("starttime", field 22 of /proc/self/stat: clock ticks since
// boot) turned into wall time through the boot clock's now.
std::optional<Clock::time_point> kernel_start_time() {
  std::ifstream file("/proc/self/stat");
  std::string line;
  if (!file || !std::getline(file, line)) return std::nullopt;
  // The name in parentheses may hold blanks and parentheses: the fields
  // after it start at the last ')'.
  const size_t name_end = line.rfind(')');
  if (name_end == std::string::npos) return std::nullopt;
  std::istringstream fields(line.substr(name_end + 1));
  std::string field;
  // Field 3 (the state) comes first; field 22 is the 20th after the name.
  for (int i = 0; i < 20; ++i)
    if (!(fields >> field)) return std::nullopt;
  unsigned long long ticks = 0;
  try {
    ticks = std::stoull(field);
  } catch (const std::exception&) {
    return std::nullopt;
  }
  const long per_second = ::sysconf(_SC_CLK_TCK);
  struct timespec boot {};
  if (per_second <= 0 || ::clock_gettime(CLOCK_BOOTTIME, &boot) != 0) return std::nullopt;
  const auto since_boot = std::chrono::seconds(boot.tv_sec) + std::chrono::nanoseconds(boot.tv_nsec);
  const auto started_after_boot = std::chrono::milliseconds(ticks * 1000 / static_cast<unsigned long long>(per_second));
  if (started_after_boot > since_boot) return std::nullopt;
  return Clock::now() - std::chrono::duration_cast<Clock::duration>(since_boot - started_after_boot);
}

}  // namespace

Clock::time_point process_start_time() {
  static const Clock::time_point start = std::min(kernel_start_time().value_or(kLoadedAt), kLoadedAt);
  return start;
}

}  // namespace zarvo
