// RecentLogLines: the display lines of the newest log records, newest first,
// kept in memory so the logs channels can show recent output without files.
#pragma once

#include <cstddef>
#include <deque>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/lock.h"

namespace zarvo {

struct RecentLogLines {
  size_t limit = 1;
  Guarded<std::deque<std::string>> lines{broken_lock_text("recent log lines")};
};

// A buffer that keeps at most max(limit, 1) lines; also answers that limit.
std::pair<std::shared_ptr<RecentLogLines>, size_t> new_recent_log_lines(size_t limit);
// Adds the newest line (dropped when the buffer's lock is broken).
void push_recent_log_line(RecentLogLines& buffer, std::string line);
// Copies of the newest max(n, 1) lines, newest first; empty when broken.
std::vector<std::string> recent_log_lines_snapshot(RecentLogLines& buffer, size_t n);

}  // namespace zarvo
