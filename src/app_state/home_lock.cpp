// The data folder's lock: flock on "zarvo.lock", its holder's pid inside.
#include "app_state/home_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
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

}  // namespace

fs::path home_lock_path(const fs::path& data_dir) { return data_dir / "zarvo.lock"; }

Status take_home_lock(const fs::path& data_dir) {
  const fs::path path = home_lock_path(data_dir);
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return Error{"无法打开数据目录的锁文件 " + path.string() + "：" + std::strerror(errno)};
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    std::string pid = err == EWOULDBLOCK ? holder_pid(fd) : "";
    ::close(fd);
    if (err != EWOULDBLOCK) return Error{"无法锁定数据目录 " + data_dir.string() + "：" + std::strerror(err)};
    return Error{"另一个 Zarvo 正在使用数据目录 " + data_dir.string() +
                 (pid.empty() ? "" : "（进程 " + pid + "）") + "，本次不启动：两个程序同时写同一份数据会互相覆盖。请先退出那个 Zarvo 再启动。"};
  }
  // The holder's pid, for the message of a second start.
  const std::string pid = std::to_string(::getpid()) + "\n";
  // Should that fail, the lock holds all the same; a second start then
  // names no process.
  if (::ftruncate(fd, 0) == 0) (void)write_all_to_fd(fd, pid);
  // The descriptor stays open for the rest of the process: the lock with it.
  return ok_status();
}

}  // namespace zarvo
