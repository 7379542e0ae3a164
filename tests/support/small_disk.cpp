// Everything the child does between fork and exec is a plain system call on
// strings made before the fork: the test program may hold other threads.
#include "support/small_disk.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <stdlib.h>
#include <sys/mount.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <vector>

extern char** environ;

namespace zarvo::testing {

namespace {

namespace fs = std::filesystem;

constexpr const char* kMarker = "ZARVO_SMALL_DISK";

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

}  // namespace

bool on_small_disk() { return std::getenv(kMarker) != nullptr; }

SmallDiskRun run_on_small_disk(const std::string& filter, uint64_t bytes) {
  SmallDiskRun out;
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {"this program's path cannot be read: " + ec.message()};
  std::string pattern = (fs::temp_directory_path() / "zarvo-small-disk-XXXXXX").string();
  if (!::mkdtemp(pattern.data())) return {std::string("no folder for the small disk: ") + std::strerror(errno)};
  const std::string folder = pattern;
  const std::string options = "size=" + std::to_string(bytes) + ",mode=0700";

  std::vector<std::string> args{exe.string(), "--gtest_filter=" + filter};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> env_texts;
  for (char** e = environ; e && *e; ++e)
    if (std::strncmp(*e, "TMPDIR=", 7) != 0) env_texts.emplace_back(*e);
  env_texts.push_back(std::string(kMarker) + "=1");
  env_texts.push_back("TMPDIR=" + folder);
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
    if (::mount("tmpfs", folder.c_str(), "tmpfs", 0, options.c_str()) != 0) fail(fd, "tmpfs");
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
  ::rmdir(folder.c_str());
  if (!reason.empty()) {
    out.unavailable = reason;
    return out;
  }
  out.exit_code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return out;
}

void expect_passes_on_small_disk(const std::string& filter, uint64_t bytes) {
  if (on_small_disk()) GTEST_SKIP() << "already on the small disk";
  SmallDiskRun run = run_on_small_disk(filter, bytes);
  if (run.unavailable) GTEST_SKIP() << "no private mount namespace with a tmpfs here: " << *run.unavailable;
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_NE(run.output.find("[  PASSED  ]"), std::string::npos) << run.output;
  EXPECT_EQ(run.output.find("[  PASSED  ] 0 tests"), std::string::npos) << run.output;
}

uint64_t free_bytes_at(const fs::path& folder) {
  struct statvfs info {};
  if (::statvfs(folder.c_str(), &info) != 0) return 0;
  return static_cast<uint64_t>(info.f_bavail) * info.f_frsize;
}

DiskRoomLeft::DiskRoomLeft(const fs::path& folder, uint64_t room) : filler_(folder / "zarvo-disk-filler") {
  free_before_ = free_bytes_at(folder);
  const uint64_t take = free_before_ > room ? free_before_ - room : 0;
  const int fd = ::open(filler_.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_CLOEXEC, 0600);
  if (fd < 0) {
    ADD_FAILURE() << "no filler file at " << filler_ << ": " << std::strerror(errno);
    return;
  }
  if (take > 0 && ::posix_fallocate(fd, 0, static_cast<off_t>(take)) != 0) {
    // Written whole where the file system cannot reserve room.
    std::vector<char> zeros(1 << 20, 0);
    uint64_t done = 0;
    while (done < take) {
      const size_t piece = static_cast<size_t>(std::min<uint64_t>(zeros.size(), take - done));
      const ssize_t n = ::write(fd, zeros.data(), piece);
      if (n <= 0) break;
      done += static_cast<uint64_t>(n);
    }
  }
  ::close(fd);
  taken_ = take;
}

void DiskRoomLeft::lift() {
  if (filler_.empty()) return;
  ::unlink(filler_.c_str());
  filler_.clear();
}

}  // namespace zarvo::testing
