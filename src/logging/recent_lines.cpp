// The recent-lines buffer of the logger.
#include "logging/recent_lines.h"

#include <algorithm>

namespace zarvo {

std::pair<std::shared_ptr<RecentLogLines>, size_t> new_recent_log_lines(size_t limit) {
  auto buffer = std::make_shared<RecentLogLines>();
  buffer->limit = std::max<size_t>(limit, 1);
  return {buffer, buffer->limit};
}

void push_recent_log_line(RecentLogLines& buffer, std::string line) {
  (void)buffer.lines.with([&](std::deque<std::string>& lines) {
    lines.push_front(std::move(line));
    while (lines.size() > buffer.limit) lines.pop_back();
  });
}

std::vector<std::string> recent_log_lines_snapshot(RecentLogLines& buffer, size_t n) {
  auto copied = buffer.lines.with([&](std::deque<std::string>& lines) {
    size_t count = std::min(std::max<size_t>(n, 1), lines.size());
    return std::vector<std::string>(lines.begin(), lines.begin() + static_cast<std::ptrdiff_t>(count));
  });
  return copied.ok() ? std::move(copied).value() : std::vector<std::string>{};
}

}  // namespace zarvo
