// Everything the child does between fork and exec is a plain system call on
// strings made before the fork: the test program may hold other threads.
#include "support/other_bin_layout.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <vector>

extern char** environ;

namespace zarvo::testing {

namespace {

namespace fs = std::filesystem;

constexpr const char* kMarker = "ZARVO_OTHER_BIN_LAYOUT";
constexpr const char* kTurned[] = {"bin", "sbin", "lib", "lib64"};

// One step of building the new root, all its texts ready.
struct Step {
  enum Kind { Folder, File, Link, Mount } kind;
  std::string path;    // made in the new root, or the mount's target
  std::string source;  // link target or mount source
  std::string fstype;  // for Mount: empty for a recursive bind
  std::string data;
  std::string what;  // said when the step fails
};

bool turned(const std::string& name) {
  for (const char* t : kTurned)
    if (name == t) return true;
  return false;
}

// Writes "what: errno N (text)" to the descriptor, then ends the child.
[[noreturn]] void fail(int fd, const std::string& what) {
  const int error = errno;
  char number[16];
  int n = 0;
  unsigned value = static_cast<unsigned>(error);
  char reversed[16];
  do {
    reversed[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value && n < 15);
  for (int i = 0; i < n; ++i) number[i] = reversed[n - 1 - i];
  (void)!::write(fd, what.data(), what.size());
  (void)!::write(fd, ": errno ", 8);
  (void)!::write(fd, number, static_cast<size_t>(n));
  _exit(77);
}

bool write_whole(const char* path, const std::string& text) {
  const int fd = ::open(path, O_WRONLY | O_CLOEXEC);
  if (fd < 0) return false;
  const bool ok = ::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size());
  ::close(fd);
  return ok;
}

std::string read_all(int fd) {
  std::string out;
  char buffer[4096];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  return out;
}

}  // namespace

bool in_other_bin_layout() { return std::getenv(kMarker) != nullptr; }

OtherLayoutRun run_in_other_bin_layout(const std::string& filter) {
  OtherLayoutRun out;
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {"this program's path cannot be read: " + ec.message()};
  const fs::path cwd = fs::current_path(ec);
  std::string pattern = (fs::temp_directory_path() / "zarvo-layout-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return {std::string("no folder for the new root: ") + std::strerror(errno)};
  const std::string root = pattern;

  std::vector<Step> steps{{Step::Mount, root, "tmpfs", "tmpfs", "mode=0755", "tmpfs for the new root"}};
  std::vector<Step> overlays;
  for (const auto& entry : fs::directory_iterator("/", ec)) {
    const std::string name = entry.path().filename().string();
    const std::string host = "/" + name, made = root + "/" + name;
    const fs::file_status status = fs::symlink_status(entry.path(), ec);
    if (fs::is_symlink(status)) {
      const fs::path target = fs::read_symlink(entry.path(), ec);
      const fs::path real = fs::canonical(entry.path(), ec);
      if (turned(name) && !ec && fs::is_directory(real)) {
        steps.push_back({Step::Folder, made, "", "", "", "folder " + host});
        steps.push_back({Step::Mount, made, real.string(), "", "", "bind of " + real.string() + " on " + host});
        out.turned += host + " -> " + target.string() + " became a folder; ";
      } else {
        steps.push_back({Step::Link, made, target.string(), "", "", "link " + host});
      }
    } else if (fs::is_directory(status)) {
      if (turned(name) && fs::is_directory("/usr/" + name)) {
        steps.push_back({Step::Link, made, "usr/" + name, "", "", "link " + host});
        // The folder's files join those of /usr's (unless both are one).
        if (!fs::equivalent(host, "/usr/" + name, ec))
          overlays.push_back({Step::Mount, root + "/usr/" + name, "overlay", "overlay",
                              "lowerdir=/usr/" + name + ":" + host, "overlay of /usr/" + name + " and " + host});
        out.turned += host + " became a link to usr/" + name + "; ";
      } else {
        steps.push_back({Step::Folder, made, "", "", "", "folder " + host});
        steps.push_back({Step::Mount, made, host, "", "", "bind of " + host});
      }
    } else {
      steps.push_back({Step::File, made, "", "", "", "file " + host});
      steps.push_back({Step::Mount, made, host, "", "", "bind of " + host});
    }
  }
  if (out.turned.empty()) {
    ::rmdir(root.c_str());
    return {"none of /bin, /sbin, /lib, /lib64 can be turned here"};
  }
  steps.insert(steps.end(), overlays.begin(), overlays.end());
  const std::string old_root = root + "/.old-root";

  std::vector<std::string> args{exe.string(), "--gtest_filter=" + filter};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_texts;
  for (char** e = environ; e && *e; ++e) env_texts.emplace_back(*e);
  env_texts.push_back(std::string(kMarker) + "=1");
  std::vector<char*> envp;
  for (auto& e : env_texts) envp.push_back(e.data());
  envp.push_back(nullptr);
  const bool as_root = ::geteuid() == 0;
  const std::string uid_map = std::to_string(::geteuid()) + " " + std::to_string(::geteuid()) + " 1\n";
  const std::string gid_map = std::to_string(::getegid()) + " " + std::to_string(::getegid()) + " 1\n";
  const std::string cwd_text = cwd.string();

  int report[2], output[2];
  if (::pipe2(report, O_CLOEXEC) != 0) return {std::string("pipe: ") + std::strerror(errno)};
  if (::pipe2(output, O_CLOEXEC) != 0) return {std::string("pipe: ") + std::strerror(errno)};
  const pid_t pid = ::fork();
  if (pid < 0) return {std::string("fork: ") + std::strerror(errno)};
  if (pid == 0) {
    const int fd = report[1];
    if (::unshare(as_root ? CLONE_NEWNS : CLONE_NEWUSER | CLONE_NEWNS) != 0)
      fail(fd, as_root ? "unshare of the mount namespace" : "unshare of a user and mount namespace");
    if (!as_root) {
      (void)write_whole("/proc/self/setgroups", "deny");
      if (!write_whole("/proc/self/uid_map", uid_map) || !write_whole("/proc/self/gid_map", gid_map))
        fail(fd, "user namespace maps");
    }
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0) fail(fd, "private mounts");
    for (const Step& step : steps) {
      int rc = 0;
      switch (step.kind) {
        case Step::Folder: rc = ::mkdir(step.path.c_str(), 0755); break;
        case Step::File: {
          rc = ::open(step.path.c_str(), O_CREAT | O_WRONLY | O_CLOEXEC, 0644);
          if (rc >= 0) rc = ::close(rc);
          break;
        }
        case Step::Link: rc = ::symlink(step.source.c_str(), step.path.c_str()); break;
        case Step::Mount:
          rc = step.fstype.empty() ? ::mount(step.source.c_str(), step.path.c_str(), nullptr, MS_BIND | MS_REC, nullptr)
                                   : ::mount(step.source.c_str(), step.path.c_str(), step.fstype.c_str(),
                                             step.fstype == "overlay" ? MS_RDONLY : 0, step.data.c_str());
          break;
      }
      if (rc != 0) fail(fd, step.what);
    }
    if (::mkdir(old_root.c_str(), 0700) != 0) fail(fd, "folder for the old root");
    if (::syscall(SYS_pivot_root, root.c_str(), old_root.c_str()) != 0) fail(fd, "pivot_root");
    if (::chdir("/") != 0) fail(fd, "chdir /");
    if (::umount2("/.old-root", MNT_DETACH) != 0) fail(fd, "unmount of the old root");
    (void)::rmdir("/.old-root");
    if (::chdir(cwd_text.c_str()) != 0) fail(fd, "chdir to the test's folder");
    if (::dup2(output[1], 1) < 0 || ::dup2(output[1], 2) < 0) fail(fd, "dup2");
    ::execve(argv[0], argv.data(), envp.data());
    fail(fd, "exec of the test program");
  }
  ::close(report[1]);
  ::close(output[1]);
  const std::string reason = read_all(report[0]);
  ::close(report[0]);
  out.output = read_all(output[0]);
  ::close(output[0]);
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  ::rmdir(root.c_str());
  if (!reason.empty()) {
    out.unavailable = reason;
    return out;
  }
  out.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return out;
}

void expect_passes_in_other_bin_layout(const std::string& filter) {
  if (in_other_bin_layout()) GTEST_SKIP() << "already inside the other layout";
  OtherLayoutRun run = run_in_other_bin_layout(filter);
  if (run.unavailable) GTEST_SKIP() << "no private mount namespace with the other layout here: " << *run.unavailable;
  EXPECT_EQ(run.exit_code, 0) << run.turned << "\n" << run.output;
  EXPECT_NE(run.output.find("[  PASSED  ]"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("[  PASSED  ] 0 tests"), std::string::npos) << run.output;
  std::cout << "other layout: " << run.turned << "\n";
}

}  // namespace zarvo::testing
