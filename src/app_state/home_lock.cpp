// The data folder's lock: flock on "zarvo.lock", its holder's pid inside.
#include "app_state/home_lock.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <thread>
#include <cstring>

#include "core/atomic_file.h"
#include "helpers/text_basics.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

// What the holder wrote, or empty while it has not written it yet.
std::string holder_note(int fd) {
  char buffer[4096] = {};
  ssize_t n = ::pread(fd, buffer, sizeof buffer - 1, 0);
  if (n <= 0) return "";
  return std::string(buffer, static_cast<size_t>(n));
}

// True when `pid` names no living process. A program killed with kill -9
// leaves the lock to the children it was starting at that moment (a child
// between its fork and its exec still holds a copy of the descriptor) until
// they die with it, a few moments later.
bool holder_is_gone(const std::string& pid) {
  if (pid.empty()) return false;
  char* end = nullptr;
  const long value = std::strtol(pid.c_str(), &end, 10);
  if (value <= 0 || (end && *end != '\0')) return false;
  return ::kill(static_cast<pid_t>(value), 0) != 0 && errno == ESRCH;
}

// True when `pid` names this process. It holds none of its locks twice (a
// lock it holds is known by its file), so what holds one it let go of is a
// copy of the descriptor in a child it was starting at that moment (between
// the child's fork and its exec), let go of a few moments later; or a program
// that ended and had the same pid.
bool holder_is_this_process(const std::string& pid) { return !pid.empty() && pid == std::to_string(::getpid()); }

// How long a start waits for the dying children of a holder that is gone,
// or for this process's own children to let go of a lock it let go of.
constexpr auto kGoneHolderWait = std::chrono::seconds(10);

// LOCK_EX on `fd`, waiting while the holder named in the file is gone or
// this process; EWOULDBLOCK at once while another holder lives.
int lock_or_errno(int fd, std::string& holder) {
  const auto until = std::chrono::steady_clock::now() + kGoneHolderWait;
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
    const int err = errno;
    if (err != EWOULDBLOCK) return err;
    holder = holder_note(fd);
    const std::string pid = lock_holder_pid(holder);
    if (!(holder_is_gone(pid) || holder_is_this_process(pid)) || std::chrono::steady_clock::now() >= until) return err;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

std::string lock_holder_pid(const std::string& holder) {
  return trim_text(std::string_view(holder).substr(0, holder.find('\n')));
}

ProcessLockFile take_process_lock_file(const fs::path& path, const std::string& note) {
  return take_process_lock_fd(::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600), note);
}

ProcessLockFile take_process_lock_fd(int fd, const std::string& note) {
  ProcessLockFile lock;
  if (fd < 0) {
    lock.error = errno;
    return lock;
  }
  lock.opened = true;
  if (const int err = lock_or_errno(fd, lock.holder); err != 0) {
    ::close(fd);
    lock.error = err;
    return lock;
  }
  // Should that fail, the lock holds all the same; a second start then
  // names no process.
  if (::ftruncate(fd, 0) == 0) (void)write_all_to_fd(fd, note);
  lock.fd = fd;
  return lock;
}

fs::path home_lock_path(const fs::path& data_dir) { return data_dir / "zarvo.lock"; }

Status take_home_lock(const fs::path& data_dir) {
  const fs::path path = home_lock_path(data_dir);
  // The holder's pid, for the message of a second start.
  ProcessLockFile lock = take_process_lock_file(path, std::to_string(::getpid()) + "\n");
  if (lock.fd >= 0) return ok_status();  // the descriptor stays open for the rest of the process: the lock with it
  if (!lock.opened) return Error{"无法打开数据目录的锁文件 " + path.string() + "：" + std::strerror(lock.error)};
  if (lock.error != EWOULDBLOCK)
    return Error{"无法锁定数据目录 " + data_dir.string() + "：" + std::strerror(lock.error)};
  const std::string pid = lock_holder_pid(lock.holder);
  return Error{"另一个 Zarvo 正在使用数据目录 " + data_dir.string() + (pid.empty() ? "" : "（进程 " + pid + "）") +
               "，本次不启动：两个程序同时写同一份数据会互相覆盖。请先退出那个 Zarvo 再启动。"};
}

}  // namespace zarvo
