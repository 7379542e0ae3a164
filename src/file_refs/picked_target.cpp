// Opening the place the person picked to save a file to.
#include "file_refs/picked_target.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "core/paths.h"
#include "file_refs/file_confinement.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

// The kernel bounds a path's links so; the walk of each folder bounds its own.
constexpr int kMaxLinksFollowed = 40;

// What the link `name` in the opened folder holds; none when it cannot be read.
std::optional<fs::path> link_target(int folder, const std::string& name) {
  std::string target(4096, '\0');
  const ssize_t got = ::readlinkat(folder, name.c_str(), target.data(), target.size());
  if (got <= 0 || static_cast<size_t>(got) >= target.size()) return std::nullopt;
  target.resize(static_cast<size_t>(got));
  return fs::path(target);
}

}  // namespace

Result<PickedTarget> open_window_picked_target(AppState& state, const fs::path& path) {
  const std::string shown = "文件「" + path.string() + "」";
  if (path.empty()) return Error{"文件路径为空", ErrorKind::InvalidInput};
  std::error_code ec;
  fs::path at = fs::absolute(path, ec);
  if (ec) return Error{shown + "无法解析: " + io_error_text(ec)};
  for (int followed = 0; followed <= kMaxLinksFollowed; ++followed) {
    const fs::path name = at.filename();
    if (name.empty() || name == "." || name == "..") return Error{shown + "不是文件", ErrorKind::InvalidInput};
    ZARVO_TRY_ASSIGN(OpenedFolder folder, open_caller_named_folder(state, at.parent_path()));
    struct stat info {};
    if (::fstatat(folder.folder.fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) {
      const int error = errno;
      if (error == ENOENT) return PickedTarget{std::move(folder), name.string(), std::nullopt};
      return Error{shown + "无法打开: " + errno_error_text(error)};
    }
    if (S_ISDIR(info.st_mode)) return Error{shown + "是一个文件夹", ErrorKind::InvalidInput};
    if (S_ISREG(info.st_mode)) return PickedTarget{std::move(folder), name.string(), info};
    if (!S_ISLNK(info.st_mode)) return Error{"不是普通文件: " + path.string(), ErrorKind::InvalidInput};
    std::optional<fs::path> target = link_target(folder.folder.fd, name.string());
    // A link where the agent's commands write may have been put there a
    // moment ago: what it leads to is not where the person picked.
    if (real_path_in_workspace(state, folder.real_path)) {
      const std::string leads = target ? "「" + (folder.real_path / *target).lexically_normal().string() + "」" : "";
      return Error{shown + "是工作区中的链接，未使用：请直接选择它指向的文件" + leads, ErrorKind::Refused};
    }
    if (!target) return Error{shown + "无法打开: 链接无法读取"};
    at = target->is_absolute() ? *target : folder.real_path / *target;
  }
  return Error{shown + "经过的链接过多", ErrorKind::InvalidInput};
}

}  // namespace zarvo
