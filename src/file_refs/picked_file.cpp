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
#include "file_refs/path_walk.h"

namespace zarvo {

namespace fs = std::filesystem;

Result<OpenedFile> open_window_picked_file(AppState& state, const fs::path& path) {
  const std::string shown = "文件「" + path.string() + "」";
  const Error missing{"文件不存在: " + path.string(), ErrorKind::NotFound};
  const Error not_regular{"不是普通文件: " + path.string(), ErrorKind::InvalidInput};
  if (path.empty()) return Error{"文件路径为空", ErrorKind::InvalidInput};
  std::error_code ec;
  const fs::path absolute = fs::absolute(path, ec);
  if (ec) return Error{shown + "无法解析: " + io_error_text(ec)};
  // A link where the agent's commands write may have been put there (or
  // exchanged for a folder) a moment ago: it leads nowhere.
  const WalkLinkRule refuse_in_workspace = [&](const fs::path& folder, const fs::path& link,
                                               int) -> std::optional<Error> {
    if (!real_path_in_workspace(state, folder)) return std::nullopt;
    return Error{shown + "的路径经过工作区中的链接「" + link.string() + "」，未使用：请直接选择它指向的文件",
                 ErrorKind::Refused};
  };
  ZARVO_TRY_ASSIGN(WalkedPath walked, walk_named_path(absolute, {shown, missing, missing}, refuse_in_workspace));
  if (!S_ISREG(walked.info.st_mode)) return not_regular;
  OwnedFd file = std::move(walked.at);
  const fs::path real = std::move(walked.real);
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
