// Making, reading and removing a run's control group. The program's own
// place comes from /proc/self/cgroup, the hierarchies' mount points from
// /proc/self/mountinfo.
#include "helpers/run_cgroup.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <sstream>
#include <thread>

#include "helpers/text_basics.h"

namespace zarvo {

namespace {

std::atomic<bool> groups_allowed{true};

std::optional<std::string> read_small_file(const std::string& path) {
  OwnedFd fd{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
  if (fd.fd < 0) return std::nullopt;
  std::string text;
  char buffer[4096];
  while (text.size() < (1u << 20)) {
    const ssize_t n = ::read(fd.fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  return text;
}

bool write_small_file(const std::string& path, const std::string& text) {
  OwnedFd fd{::open(path.c_str(), O_WRONLY | O_CLOEXEC)};
  if (fd.fd < 0) return false;
  return ::write(fd.fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
}

std::vector<std::string> split_on(std::string_view text, char separator) {
  std::vector<std::string> parts;
  while (true) {
    const size_t at = text.find(separator);
    parts.emplace_back(text.substr(0, at));
    if (at == std::string_view::npos) break;
    text.remove_prefix(at + 1);
  }
  return parts;
}

struct Hierarchy {
  std::string mount_root;   // the hierarchy's folder the mount shows
  std::string mount_point;  // where it is mounted
};

// The mounts of type cgroup holding `controller` (v1), or of type cgroup2
// when `controller` is empty. mountinfo: "id parent dev root point opts
// [tags] - type source superopts".
std::optional<Hierarchy> find_hierarchy(const std::string& controller) {
  auto text = read_small_file("/proc/self/mountinfo");
  if (!text) return std::nullopt;
  std::istringstream lines(*text);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t dash = line.find(" - ");
    if (dash == std::string::npos) continue;
    const auto before = split_on(line.substr(0, dash), ' ');
    const auto after = split_on(line.substr(dash + 3), ' ');
    if (before.size() < 5 || after.size() < 3) continue;
    if (controller.empty() ? after[0] != "cgroup2" : after[0] != "cgroup") continue;
    if (!controller.empty()) {
      const auto options = split_on(after[2], ',');
      if (std::find(options.begin(), options.end(), controller) == options.end()) continue;
    }
    return Hierarchy{before[3], before[4]};
  }
  return std::nullopt;
}

// The program's own group in the hierarchy of `controller` ("" for the
// unified one): the path of its line in /proc/self/cgroup.
std::optional<std::string> own_group_path(const std::string& controller) {
  auto text = read_small_file("/proc/self/cgroup");
  if (!text) return std::nullopt;
  std::istringstream lines(*text);
  std::string line;
  while (std::getline(lines, line)) {
    const size_t first = line.find(':');
    const size_t second = first == std::string::npos ? first : line.find(':', first + 1);
    if (second == std::string::npos) continue;
    const std::string controllers = line.substr(first + 1, second - first - 1);
    const std::string path = line.substr(second + 1);
    if (controller.empty()) {
      if (line.compare(0, first, "0") == 0 && controllers.empty()) return path;
      continue;
    }
    const auto names = split_on(controllers, ',');
    if (std::find(names.begin(), names.end(), controller) != names.end()) return path;
  }
  return std::nullopt;
}

// The folder of the program's own group in a hierarchy.
std::optional<std::string> find_own_group_dir(const std::string& controller) {
  auto hierarchy = find_hierarchy(controller);
  auto path = own_group_path(controller);
  if (!hierarchy || !path) return std::nullopt;
  std::string inside = *path;
  if (hierarchy->mount_root != "/") {
    if (!starts_with(inside, hierarchy->mount_root)) return std::nullopt;
    inside = inside.substr(hierarchy->mount_root.size());
  }
  std::string dir = hierarchy->mount_point;
  if (!inside.empty() && inside != "/") dir += inside;
  return dir;
}

// The program's own group folders, read from /proc once: the program stays
// in the groups it started in (its runs get leaves below them), so a run
// need not read the mount table again.
const std::optional<std::string>& own_group_dir(const std::string& controller) {
  static const std::optional<std::string> unified = find_own_group_dir("");
  static const std::optional<std::string> pids = find_own_group_dir("pids");
  static const std::optional<std::string> memory = find_own_group_dir("memory");
  return controller.empty() ? unified : controller == "pids" ? pids : memory;
}

// A new leaf below `parent`, or none.
std::optional<std::string> make_leaf(const std::string& parent, const std::string& name) {
  const std::string dir = parent + "/" + name;
  if (::mkdir(dir.c_str(), 0755) != 0) return std::nullopt;
  return dir;
}

std::vector<pid_t> group_members(const std::string& dir) {
  std::vector<pid_t> pids;
  auto text = read_small_file(dir + "/cgroup.procs");
  if (!text) return pids;
  for (const auto& line : split_on(*text, '\n')) {
    const long pid = std::strtol(line.c_str(), nullptr, 10);
    if (pid > 0) pids.push_back(static_cast<pid_t>(pid));
  }
  return pids;
}

// The count after `key` in a flat keyed file ("max 3", "oom_kill 1").
uint64_t keyed_count(const std::string& path, const std::string& key) {
  auto text = read_small_file(path);
  if (!text) return 0;
  for (const auto& line : split_on(*text, '\n')) {
    if (starts_with(line, key + " ")) return std::strtoull(line.c_str() + key.size() + 1, nullptr, 10);
  }
  return 0;
}

bool open_procs_file(RunCgroup& group, const std::string& dir) {
  auto fd = std::make_shared<OwnedFd>(::open((dir + "/cgroup.procs").c_str(), O_WRONLY | O_CLOEXEC));
  if (fd->fd < 0) return false;
  group.procs_files.push_back(std::move(fd));
  return true;
}

std::optional<RunCgroup> make_unified_group(const RunLimits& limits, const std::string& name) {
  auto parent = own_group_dir("");
  if (!parent) return std::nullopt;
  auto dir = make_leaf(*parent, name);
  if (!dir) return std::nullopt;
  const auto controllers = split_on(trim_text(read_small_file(*dir + "/cgroup.controllers").value_or("")), ' ');
  auto has = [&](const char* controller) {
    return std::find(controllers.begin(), controllers.end(), controller) != controllers.end();
  };
  RunCgroup group;
  group.unified = true;
  if (has("pids") && write_small_file(*dir + "/pids.max", std::to_string(limits.max_processes))) group.pids_dir = *dir;
  if (has("memory") && write_small_file(*dir + "/memory.max", std::to_string(limits.max_memory_bytes))) {
    (void)write_small_file(*dir + "/memory.swap.max", "0");
    group.memory_dir = *dir;
  }
  if ((group.pids_dir.empty() && group.memory_dir.empty()) || !open_procs_file(group, *dir)) {
    ::rmdir(dir->c_str());
    return std::nullopt;
  }
  return group;
}

std::optional<RunCgroup> make_v1_groups(const RunLimits& limits, const std::string& name) {
  RunCgroup group;
  if (auto parent = own_group_dir("pids")) {
    if (auto dir = make_leaf(*parent, name)) {
      if (write_small_file(*dir + "/pids.max", std::to_string(limits.max_processes)) && open_procs_file(group, *dir))
        group.pids_dir = *dir;
      else ::rmdir(dir->c_str());
    }
  }
  if (auto parent = own_group_dir("memory")) {
    if (auto dir = make_leaf(*parent, name)) {
      if (write_small_file(*dir + "/memory.limit_in_bytes", std::to_string(limits.max_memory_bytes)) &&
          open_procs_file(group, *dir)) {
        group.memory_dir = *dir;
        (void)write_small_file(*dir + "/memory.swappiness", "0");
      } else {
        ::rmdir(dir->c_str());
      }
    }
  }
  if (group.pids_dir.empty() && group.memory_dir.empty()) return std::nullopt;
  return group;
}

// Leaves an earlier program left behind (it was killed, or ended before
// its removals ran): "zarvo-<pid>-<n>" below the program's own groups whose
// program no longer runs. Their runs have ended with that program.
void remove_stale_leaves() {
  for (const char* controller : {"", "pids", "memory"}) {
    auto parent = own_group_dir(controller);
    if (!parent) continue;
    DIR* dir = ::opendir(parent->c_str());
    if (!dir) continue;
    std::vector<std::string> stale;
    while (const dirent* entry = ::readdir(dir)) {
      const std::string_view leaf = entry->d_name;
      if (!starts_with(leaf, "zarvo-")) continue;
      const long pid = std::strtol(entry->d_name + 6, nullptr, 10);
      if (pid > 0 && pid != ::getpid() && ::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH)
        stale.push_back(*parent + "/" + std::string(leaf));
    }
    ::closedir(dir);
    for (const auto& leaf : stale) (void)::rmdir(leaf.c_str());
  }
}

}  // namespace

std::optional<RunCgroup> make_run_cgroup(const RunLimits& limits, const std::string& name) {
  if (!groups_allowed.load()) return std::nullopt;
  static std::once_flag swept;
  std::call_once(swept, remove_stale_leaves);
  if (auto unified = make_unified_group(limits, name)) return unified;
  return make_v1_groups(limits, name);
}

std::vector<int> run_cgroup_join_fds(const RunCgroup& group) {
  std::vector<int> fds;
  for (const auto& file : group.procs_files) fds.push_back(file->fd);
  return fds;
}

RunLimitHit run_cgroup_limit_hit(const RunCgroup& group) {
  if (!group.pids_dir.empty() && keyed_count(group.pids_dir + "/pids.events", "max") > 0)
    return RunLimitHit::kProcesses;
  if (!group.memory_dir.empty()) {
    const std::string events =
        group.unified ? group.memory_dir + "/memory.events" : group.memory_dir + "/memory.oom_control";
    if (keyed_count(events, "oom_kill") > 0) return RunLimitHit::kMemory;
  }
  return RunLimitHit::kNone;
}

void remove_run_cgroup(const RunCgroup& group) {
  std::vector<std::string> dirs;
  if (!group.pids_dir.empty()) dirs.push_back(group.pids_dir);
  if (!group.memory_dir.empty() && group.memory_dir != group.pids_dir) dirs.push_back(group.memory_dir);
  for (const auto& dir : dirs) {
    // A member ends only once the kernel has taken it out of the group, so
    // the folder may stay busy for a moment.
    for (int round = 0; round < 200; ++round) {
      for (const pid_t pid : group_members(dir)) ::kill(pid, SIGKILL);
      if (::rmdir(dir.c_str()) == 0 || errno == ENOENT) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  }
}

void set_run_cgroups_allowed(bool allowed) { groups_allowed.store(allowed); }

}  // namespace zarvo
