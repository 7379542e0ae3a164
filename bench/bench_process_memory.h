// What the benchmarks that drive the real program read of a process's
// memory from /proc: its resident size, and that size by what the mappings
// hold.
#pragma once

#include <sys/types.h>

#include <cctype>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

namespace zarvo {

// The resident kilobytes of a process now.
inline int64_t resident_kb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmRSS:", 0) == 0) return std::atoll(line.c_str() + 6);
  return 0;
}

// The resident kilobytes of a process by what its mappings hold, from
// /proc/PID/smaps: "heap" (the allocator's break area), "anon" (other
// anonymous memory: the allocator's mapped arenas and large blocks),
// "thread stacks" (anonymous mappings of a thread stack's size with a guard
// page before them), "stack", and each mapped file by its name.
inline std::map<std::string, int64_t> resident_by_mapping(pid_t pid) {
  std::ifstream smaps("/proc/" + std::to_string(pid) + "/smaps");
  std::map<std::string, int64_t> kb;
  std::string line, name;
  uint64_t previous_end = 0, previous_size = 0;
  bool previous_guard = false;
  while (std::getline(smaps, line)) {
    if (line.empty()) continue;
    if (std::isxdigit(static_cast<unsigned char>(line[0])) && line.find('-') < line.find(' ')) {
      std::istringstream head(line);
      std::string range, perms, offset, dev, inode, path;
      head >> range >> perms >> offset >> dev >> inode;
      std::getline(head, path);
      path.erase(0, path.find_first_not_of(' '));
      const uint64_t start = std::stoull(range.substr(0, range.find('-')), nullptr, 16);
      const uint64_t end = std::stoull(range.substr(range.find('-') + 1), nullptr, 16);
      const bool guard = perms == "---p" && path.empty();
      if (path.empty())
        name = previous_guard && previous_end == start && (end - start) >= (1u << 20) && previous_size <= (64u << 10)
                   ? "thread stacks"
                   : "anon";
      else if (path == "[heap]") name = "heap";
      else if (path == "[stack]") name = "stack";
      else if (path[0] == '[') name = "kernel " + path;
      else name = path.substr(path.rfind('/') + 1);
      previous_guard = guard;
      previous_end = end;
      previous_size = end - start;
      continue;
    }
    if (line.rfind("Rss:", 0) == 0) kb[name] += std::atoll(line.c_str() + 4);
  }
  return kb;
}

}  // namespace zarvo
