// Reading a process's state from /proc/<pid>/stat.
#include "support/process_state.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

namespace zarvo::testing {

std::string read_proc_file(const std::string& path) {
  std::string text;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return text;
  char buffer[4096];
  for (ssize_t got; (got = ::read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<size_t>(got));
  ::close(fd);
  return text;
}

std::vector<ProcessCommandLine> process_command_lines() {
  std::vector<ProcessCommandLine> out;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string line = read_proc_file((entry.path() / "cmdline").string());
    std::replace(line.begin(), line.end(), '\0', ' ');
    out.push_back({static_cast<pid_t>(std::stol(name)), std::move(line)});
  }
  return out;
}

bool process_runs(pid_t pid) {
  const std::string stat = read_proc_file("/proc/" + std::to_string(pid) + "/stat");
  if (stat.empty()) return false;
  const size_t close = stat.rfind(')');
  if (close == std::string::npos || close + 2 >= stat.size()) return false;
  const char state = stat[close + 2];
  return state != 'Z' && state != 'X' && state != 'x';
}

bool wait_until_process_ends(pid_t pid, std::chrono::milliseconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  while (process_runs(pid)) {
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

std::vector<pid_t> read_pid_lines(const std::filesystem::path& file) {
  std::vector<pid_t> pids;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);)
    if (!line.empty()) pids.push_back(static_cast<pid_t>(std::stol(line)));
  return pids;
}

std::string detached_sleeper_script(const std::filesystem::path& file, const std::string& seconds) {
  return "setsid sleep " + seconds + " </dev/null >/dev/null 2>&1 & echo $! > '" + file.string() + ".tmp'; mv '" +
         file.string() + ".tmp' '" + file.string() + "'";
}

}  // namespace zarvo::testing
