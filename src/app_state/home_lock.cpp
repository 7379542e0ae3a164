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

// The pid the holder wrote, or empty while it has not written it yet.
std::string holder_pid(int fd) {
  char buffer[32] = {};
  ssize_t n = ::pread(fd, buffer, sizeof buffer - 1, 0);
  if (n <= 0) return "";
  return trim_text(std::string_view(buffer, static_cast<size_t>(n)));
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

// How long a start waits for the dying children of a holder that is gone.
constexpr auto kGoneHolderWait = std::chrono::seconds(10);

// LOCK_EX on `fd`, waiting while the holder named in the file is gone;
// EWOULDBLOCK at once while it lives.
int lock_or_errno(int fd, std::string& pid) {
  const auto until = std::chrono::steady_clock::now() + kGoneHolderWait;
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return 0;
    const int err = errno;
    if (err != EWOULDBLOCK) return err;
    pid = holder_pid(fd);
    if (!holder_is_gone(pid) || std::chrono::steady_clock::now() >= until) return err;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

}  // namespace

fs::path home_lock_path(const fs::path& data_dir) { return data_dir / "zarvo.lock"; }

Status take_home_lock(const fs::path& data_dir) {
  const fs::path path = home_lock_path(data_dir);
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return Error{"无法打开数据目录的锁文件 " + path.string() + "：" + std::strerror(errno)};
  std::string pid;
  if (const int err = lock_or_errno(fd, pid); err != 0) {
    ::close(fd);
    if (err != EWOULDBLOCK) return Error{"无法锁定数据目录 " + data_dir.string() + "：" + std::strerror(err)};
    return Error{"另一个 Zarvo 正在使用数据目录 " + data_dir.string() + (pid.empty() ? "" : "（进程 " + pid + "）") +
                 "，本次不启动：两个程序同时写同一份数据会互相覆盖。请先退出那个 Zarvo 再启动。"};
  }
  // The holder's pid, for the message of a second start.
  const std::string mine = std::to_string(::getpid()) + "\n";
  // Should that fail, the lock holds all the same; a second start then
  // names no process.
  if (::ftruncate(fd, 0) == 0) (void)write_all_to_fd(fd, mine);
  // The descriptor stays open for the rest of the process: the lock with it.
  return ok_status();
}

}  // namespace zarvo
