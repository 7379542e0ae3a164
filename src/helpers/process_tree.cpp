// Walking and ending the processes below a child.
#include "helpers/process_tree.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <thread>

namespace zarvo {

namespace {

// Rounds of stopping before the kill: each finds what the last one missed
// (a child made while its parent was being stopped).
constexpr int kStopRounds = 200;

struct ProcessState {
  pid_t parent = 0;
  char state = '?';
};

// State and parent from /proc/<pid>/stat ("pid (name) S ppid ..."; the
// name may hold spaces and parentheses, so read from the last ')').
// Reads /proc/<pid>/<file> into `buffer` (NUL-ended); the bytes read, 0
// when it cannot be read.
template <size_t N>
size_t read_proc_entry(pid_t pid, const char* file, char (&buffer)[N]) {
  const std::string path = "/proc/" + std::to_string(pid) + "/" + file;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return 0;
  const ssize_t n = ::read(fd, buffer, N - 1);
  ::close(fd);
  if (n <= 0) return 0;
  buffer[n] = '\0';
  return static_cast<size_t>(n);
}

bool read_process_state(pid_t pid, ProcessState& out) {
  char buffer[1024];
  const size_t n = read_proc_entry(pid, "stat", buffer);
  if (n == 0) return false;
  std::string_view text(buffer, n);
  const size_t close = text.rfind(')');
  if (close == std::string_view::npos || close + 4 > text.size()) return false;
  out.state = text[close + 2];
  out.parent = static_cast<pid_t>(std::strtol(std::string(text.substr(close + 4, 24)).c_str(), nullptr, 10));
  return true;
}

std::map<pid_t, ProcessState> all_processes() {
  std::map<pid_t, ProcessState> processes;
  DIR* dir = ::opendir("/proc");
  if (!dir) return processes;
  while (const dirent* entry = ::readdir(dir)) {
    char* end = nullptr;
    const long pid = std::strtol(entry->d_name, &end, 10);
    if (pid <= 0 || !end || *end != '\0') continue;
    ProcessState state;
    if (read_process_state(static_cast<pid_t>(pid), state)) processes[static_cast<pid_t>(pid)] = state;
  }
  ::closedir(dir);
  return processes;
}

bool is_ended(char state) { return state == 'Z' || state == 'X' || state == 'x'; }
bool is_stopped(char state) { return state == 'T' || state == 't'; }

std::vector<pid_t> descendants_in(const std::map<pid_t, ProcessState>& processes, pid_t root) {
  std::multimap<pid_t, pid_t> children;
  for (const auto& [pid, state] : processes) {
    if (!is_ended(state.state)) children.emplace(state.parent, pid);
  }
  std::vector<pid_t> found;
  std::vector<pid_t> open{root};
  std::set<pid_t> seen{root};
  while (!open.empty()) {
    const pid_t parent = open.back();
    open.pop_back();
    auto [from, to] = children.equal_range(parent);
    for (auto it = from; it != to; ++it) {
      if (!seen.insert(it->second).second) continue;
      found.push_back(it->second);
      open.push_back(it->second);
    }
  }
  return found;
}

// The resident pages that are the process's own (anonymous), from
// /proc/<pid>/statm ("size resident shared ..."): the pages of its program
// and libraries, which many processes share, are left out. `resident`
// when the file cannot be read.
unsigned long long private_resident_pages(pid_t pid, unsigned long long resident) {
  char buffer[256];
  if (read_proc_entry(pid, "statm", buffer) == 0) return resident;
  char* end = nullptr;
  (void)std::strtoull(buffer, &end, 10);
  const unsigned long long in_memory = std::strtoull(end, &end, 10);
  const unsigned long long shared = std::strtoull(end, &end, 10);
  return in_memory >= shared ? in_memory - shared : 0;
}

// Times and resident size from /proc/<pid>/stat: after the name, field 3
// is the state; utime, stime, cutime and cstime are fields 14 to 17 and rss
// (in pages) field 24.
bool add_process_usage(pid_t pid, ProcessTreeUsage& usage) {
  char buffer[1024];
  if (read_proc_entry(pid, "stat", buffer) == 0) return false;
  const char* at = std::strrchr(buffer, ')');
  if (!at) return false;
  ++at;
  unsigned long long fields[25] = {};
  for (int field = 3; field <= 24 && *at; ++field) {
    while (*at == ' ') ++at;
    char* end = nullptr;
    fields[field] = field == 3 ? 0 : std::strtoull(at, &end, 10);
    if (field == 3) {
      if (is_ended(*at)) return false;
      while (*at && *at != ' ') ++at;
    } else {
      at = end && end != at ? end : at + std::strlen(at);
    }
  }
  static const double ticks = static_cast<double>(::sysconf(_SC_CLK_TCK));
  static const uint64_t page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
  usage.processes += 1;
  usage.memory_bytes += private_resident_pages(pid, fields[24]) * page;
  usage.cpu_seconds += static_cast<double>(fields[14] + fields[15] + fields[16] + fields[17]) / ticks;
  return true;
}

}  // namespace

ProcessTreeUsage process_tree_usage(pid_t root) {
  ProcessTreeUsage usage;
  (void)add_process_usage(root, usage);
  for (const pid_t pid : descendants_in(all_processes(), root)) (void)add_process_usage(pid, usage);
  return usage;
}

std::vector<pid_t> process_descendants(pid_t root) { return descendants_in(all_processes(), root); }

void kill_process_descendants(pid_t root) {
  std::set<pid_t> signalled;
  for (int round = 0; round < kStopRounds; ++round) {
    const auto processes = all_processes();
    bool settled = true;
    for (const pid_t pid : descendants_in(processes, root)) {
      if (signalled.insert(pid).second) {
        ::kill(pid, SIGSTOP);
        settled = false;
      } else if (!is_stopped(processes.at(pid).state)) {
        settled = false;  // asked to stop, not yet stopped: it may still fork
      }
    }
    if (settled) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  for (const pid_t pid : signalled) ::kill(pid, SIGKILL);
}

}  // namespace zarvo
