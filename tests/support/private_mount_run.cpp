// Everything the child does between fork and exec is a plain system call on
// strings made before the fork: the test program may hold other threads.
#include "support/private_mount_run.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>

extern char** environ;

namespace zarvo::testing {

namespace {

namespace fs = std::filesystem;

// Writes "what: errno N" to the descriptor, then ends the child.
[[noreturn]] void fail(int fd, const char* what) {
  const int error = errno;
  char number[16];
  char reversed[16];
  int n = 0;
  unsigned value = static_cast<unsigned>(error);
  do {
    reversed[n++] = static_cast<char>('0' + value % 10);
    value /= 10;
  } while (value && n < 15);
  for (int i = 0; i < n; ++i) number[i] = reversed[n - 1 - i];
  (void)!::write(fd, what, std::strlen(what));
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

bool replaced(const char* entry, const std::vector<std::string>& env) {
  for (const std::string& own : env) {
    const size_t name = own.find('=');
    if (name != std::string::npos && std::strncmp(entry, own.c_str(), name + 1) == 0) return true;
  }
  return false;
}

}  // namespace

PrivateMountRun run_in_private_mounts(const PrivateMountRerun& rerun) {
  PrivateMountRun out;
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {"this program's path cannot be read: " + ec.message()};

  std::vector<std::string> args{exe.string(), "--gtest_filter=" + rerun.filter};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_texts;
  for (char** e = environ; e && *e; ++e)
    if (!replaced(*e, rerun.env)) env_texts.emplace_back(*e);
  env_texts.insert(env_texts.end(), rerun.env.begin(), rerun.env.end());
  std::vector<char*> envp;
  for (auto& e : env_texts) envp.push_back(e.data());
  envp.push_back(nullptr);
  const bool as_root = ::geteuid() == 0;
  const std::string uid_map = std::to_string(::geteuid()) + " " + std::to_string(::geteuid()) + " 1\n";
  const std::string gid_map = std::to_string(::getegid()) + " " + std::to_string(::getegid()) + " 1\n";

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
    if (rerun.set_up)
      if (const char* failed = rerun.set_up()) fail(fd, failed);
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
  if (!reason.empty()) {
    out.unavailable = reason;
    return out;
  }
  out.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return out;
}

void expect_run_passed(int exit_code, const std::string& output, const std::string& said) {
  EXPECT_EQ(exit_code, 0) << said << output;
  EXPECT_NE(output.find("[  PASSED  ]"), std::string::npos) << output;
  EXPECT_EQ(output.find("[  PASSED  ] 0 tests"), std::string::npos) << output;
}

}  // namespace zarvo::testing
