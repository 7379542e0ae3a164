// Opening a file the person picked, one part of its path at a time.
#include "file_refs/picked_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string>
#include <system_error>
#include <vector>

#include "core/paths.h"
#include "file_refs/file_confinement.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

// The links one resolve follows at most, as the kernel's own.
constexpr int kMostLinksFollowed = 40;

std::vector<std::string> path_parts(const fs::path& path) {
  std::vector<std::string> parts;
  for (const fs::path& part : path.relative_path()) {
    std::string name = part.string();
    if (!name.empty() && name != ".") parts.push_back(std::move(name));
  }
  return parts;
}

OwnedFd open_root() { return OwnedFd(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC)); }

}  // namespace

Result<OpenedFile> open_window_picked_file(AppState& state, const fs::path& path) {
  const std::string shown = "文件「" + path.string() + "」";
  const Error missing{"文件不存在: " + path.string(), ErrorKind::NotFound};
  const Error not_regular{"不是普通文件: " + path.string(), ErrorKind::InvalidInput};
  if (path.empty()) return Error{"文件路径为空", ErrorKind::InvalidInput};
  std::error_code ec;
  const fs::path absolute = fs::absolute(path, ec);
  if (ec) return Error{shown + "无法解析: " + io_error_text(ec)};
  OwnedFd current = open_root();
  if (current.fd < 0) return Error{errno_error_text(errno)};
  fs::path real = "/";
  std::vector<std::string> todo = path_parts(absolute);
  std::reverse(todo.begin(), todo.end());  // the next part last
  int links = 0;
  OwnedFd file;  // O_PATH, once the last part named a file
  while (!todo.empty()) {
    const std::string name = std::move(todo.back());
    todo.pop_back();
    if (name == "..") {
      if (real == real.root_path()) continue;
      OwnedFd up(::openat(current.fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC));
      if (up.fd < 0) return Error{shown + "无法打开: " + errno_error_text(errno)};
      current = std::move(up);
      real = real.parent_path();
      continue;
    }
    OwnedFd next(::openat(current.fd, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (next.fd < 0) {
      const int error = errno;
      if (error == ENOENT || error == ENOTDIR) return missing;
      return Error{shown + "无法打开: " + errno_error_text(error)};
    }
    struct stat info {};
    if (::fstat(next.fd, &info) != 0) return Error{shown + "无法打开: " + errno_error_text(errno)};
    if (S_ISLNK(info.st_mode)) {
      // A link where the agent's commands write may have been put there (or
      // exchanged for a folder) a moment ago: it leads nowhere.
      if (real_path_in_workspace(state, real))
        return Error{shown + "的路径经过工作区中的链接「" + (real / name).string() +
                         "」，未使用：请直接选择它指向的文件",
                     ErrorKind::Refused};
      if (++links > kMostLinksFollowed) return Error{shown + "的链接层数过多", ErrorKind::InvalidInput};
      std::string target(4096, '\0');
      ssize_t got = ::readlinkat(next.fd, "", target.data(), target.size());
      if (got <= 0 || static_cast<size_t>(got) >= target.size())
        return Error{shown + "无法解析: " + errno_error_text(errno)};
      target.resize(static_cast<size_t>(got));
      const fs::path to(target);
      std::vector<std::string> parts = path_parts(to);
      for (auto part = parts.rbegin(); part != parts.rend(); ++part) todo.push_back(*part);
      if (to.is_absolute()) {
        current = open_root();
        if (current.fd < 0) return Error{errno_error_text(errno)};
        real = "/";
      }
      continue;
    }
    if (S_ISDIR(info.st_mode)) {
      current = std::move(next);
      real /= name;
      continue;
    }
    // A file with more of the path after it.
    if (!todo.empty()) return missing;
    if (!S_ISREG(info.st_mode)) return not_regular;
    file = std::move(next);
    real /= name;
  }
  if (file.fd < 0) return not_regular;
  // The file held is opened for reading through the kernel's own link to it,
  // which no name on the way can be swapped into.
  OwnedFd readable(
      ::open(("/proc/self/fd/" + std::to_string(file.fd)).c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
  if (readable.fd < 0) return Error{shown + "无法打开: " + errno_error_text(errno)};
  struct stat opened_info {};
  if (::fstat(readable.fd, &opened_info) != 0) return Error{shown + "无法打开: " + errno_error_text(errno)};
  if (!S_ISREG(opened_info.st_mode)) return not_regular;
  int flags = ::fcntl(readable.fd, F_GETFL);
  if (flags >= 0) ::fcntl(readable.fd, F_SETFL, flags & ~O_NONBLOCK);
  OpenedFile opened;
  std::error_code link_ec;
  opened.real_path = fs::read_symlink("/proc/self/fd/" + std::to_string(readable.fd), link_ec);
  // A folder on the way moved meanwhile ("..", taken from where it lay then):
  // what was opened is not where the path led.
  if (link_ec || opened.real_path != real)
    return Error{shown + "在打开时路径上的文件夹被移动，未使用", ErrorKind::Refused};
  opened.size = static_cast<uint64_t>(opened_info.st_size);
  opened.device = opened_info.st_dev;
  opened.inode = opened_info.st_ino;
  opened.file = std::move(readable);
  return opened;
}

}  // namespace zarvo
