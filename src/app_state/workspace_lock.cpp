// The workspace roots' locks this program holds.
#include "app_state/workspace_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <string>
#include <system_error>
#include <vector>

#include "app_state/home_lock.h"
#include "helpers/held_folder.h"
#include "helpers/owned_fd.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

struct HeldRoot {
  fs::path root;
  int fd = -1;
  dev_t device = 0;
  ino_t inode = 0;
};

struct WorkspaceLocks {
  std::mutex mutex;
  bool claiming = false;
  fs::path data_dir;
  std::vector<HeldRoot> held;
};

WorkspaceLocks& workspace_locks() {
  static WorkspaceLocks locks;
  return locks;
}

std::string holder_data_dir(const std::string& holder) {
  const size_t line = holder.find('\n');
  if (line == std::string::npos) return "";
  std::string rest = holder.substr(line + 1);
  while (!rest.empty() && (rest.back() == '\n' || rest.back() == '\r')) rest.pop_back();
  return rest.substr(0, rest.find('\n'));
}

std::string held_elsewhere_text(const fs::path& root, const std::string& holder) {
  const std::string pid = lock_holder_pid(holder);
  const std::string data = holder_data_dir(holder);
  std::string who;
  if (!pid.empty()) who = "进程 " + pid;
  if (!data.empty()) who += (who.empty() ? "" : "，") + std::string("数据目录 ") + data;
  return "另一个 Zarvo" + (who.empty() ? "" : "（" + who + "）") + "正在使用工作区 " + root.string() +
         "，这里不能再打开它：两个程序同时写同一个工作区会互相覆盖对方的文件（记忆等）。请先退出那个 Zarvo。";
}

// What keeps the lock file `path` from being made or taken (`error` the
// open's or the lock's).
std::string lock_not_made_reason(const fs::path& path, int error) {
  const fs::path folder = path.parent_path();
  struct stat info {};
  if (::stat(folder.c_str(), &info) == 0 && !S_ISDIR(info.st_mode)) return folder.string() + " 不是文件夹";
  if (::lstat(path.c_str(), &info) == 0) {
    if (S_ISLNK(info.st_mode)) return "锁文件的位置 " + path.string() + " 被一个链接占用";
    if (S_ISDIR(info.st_mode)) return "锁文件的位置 " + path.string() + " 被一个文件夹占用";
    if (!S_ISREG(info.st_mode)) return "锁文件的位置 " + path.string() + " 不是普通文件";
  }
  if (error == EACCES || error == EPERM || error == EROFS) return folder.string() + " 不能写入";
  return "锁文件 " + path.string() + " 无法加锁：" + std::strerror(error);
}

// The refusal of a root whose lock could not be made, for `reason`.
std::string lock_not_made_text(const fs::path& root, const std::string& reason) {
  return "无法给工作区 " + root.string() + " 加锁（" + reason +
         "），这里不能打开它：没有锁，另一个 Zarvo 也能同时打开这个工作区，两个程序会互相覆盖对方的文件（记忆等）。"
         "请移走占用的文件，或换一个可以写入的工作区。";
}

std::string lock_not_made_text(const fs::path& root, const fs::path& path, int error) {
  return lock_not_made_text(root, lock_not_made_reason(path, error));
}

}  // namespace

fs::path workspace_lock_path(const fs::path& root) { return root / ".zarvo" / "zarvo.lock"; }

std::vector<std::string> workspace_locks_in(const std::vector<std::string>& data_folders) {
  std::vector<std::string> out;
  for (const std::string& folder : data_folders)
    out.push_back(workspace_lock_path(fs::path(folder).parent_path()).string());
  return out;
}

void claim_workspaces_for_this_program(const fs::path& data_dir) {
  WorkspaceLocks& locks = workspace_locks();
  std::lock_guard guard(locks.mutex);
  locks.claiming = true;
  locks.data_dir = data_dir;
}

Status claim_workspace_root(const fs::path& root) {
  WorkspaceLocks& locks = workspace_locks();
  std::lock_guard guard(locks.mutex);
  if (!locks.claiming || root.empty()) return ok_status();
  const fs::path path = workspace_lock_path(root);
  // The root by its name (the person's choice, made where missing); its
  // ".zarvo" and the lock file beneath it, no link followed: the agent's
  // commands write the root, and a link they left there leads nowhere.
  std::error_code ec;
  fs::create_directories(root, ec);
  OwnedFd root_fd(::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (root_fd.fd < 0) return Error{lock_not_made_text(root, path, errno)};
  const HeldFolder held_root = HeldFolder::adopt(std::move(root_fd), root);
  if (Result<bool> made = held_root.make_folder(".zarvo", 0777); !made.ok()) {
    if (made.error_kind() == ErrorKind::InvalidInput) return Error{lock_not_made_text(root, path, ENOTDIR)};
    return Error{lock_not_made_text(root, made.error())};
  }
  Result<HeldFolder> folder = held_root.folder(".zarvo");
  if (!folder.ok()) return Error{lock_not_made_text(root, folder.error())};
  // Held already, under this name or another (a link to the same folder):
  // a second lock of this process on the file would refuse this process.
  struct stat info {};
  if (::fstatat(folder->fd(), "zarvo.lock", &info, AT_SYMLINK_NOFOLLOW) == 0) {
    for (const HeldRoot& held : locks.held)
      if (held.device == info.st_dev && held.inode == info.st_ino) return ok_status();
  }
  ProcessLockFile lock =
      take_process_lock_fd(::openat(folder->fd(), "zarvo.lock", O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600),
                           std::to_string(::getpid()) + "\n" + locks.data_dir.string() + "\n");
  if (lock.fd < 0) {
    if (lock.opened && lock.error == EWOULDBLOCK) return Error{held_elsewhere_text(root, lock.holder), ErrorKind::Busy};
    // Without the lock nothing keeps a second program out: refused as well.
    return Error{lock_not_made_text(root, path, lock.error)};
  }
  struct stat taken {};
  (void)::fstat(lock.fd, &taken);
  locks.held.push_back(HeldRoot{root, lock.fd, taken.st_dev, taken.st_ino});
  return ok_status();
}

void keep_only_workspace_root(const fs::path& root) {
  WorkspaceLocks& locks = workspace_locks();
  std::lock_guard guard(locks.mutex);
  if (!locks.claiming) return;
  struct stat info {};
  const bool known = ::stat(workspace_lock_path(root).c_str(), &info) == 0;
  std::erase_if(locks.held, [&](const HeldRoot& held) {
    if (held.root == root || (known && held.device == info.st_dev && held.inode == info.st_ino)) return false;
    ::close(held.fd);
    return true;
  });
}

}  // namespace zarvo
