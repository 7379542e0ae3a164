// Opening the place the person picked to save a file to.
#include "file_refs/picked_target.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <system_error>

#include "core/atomic_file.h"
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

Status make_window_picked_folders(AppState& state, const fs::path& folder) {
  std::error_code ec;
  const fs::path at = fs::absolute(folder, ec);
  if (ec) return Error{"文件夹「" + folder.string() + "」无法解析: " + io_error_text(ec)};
  Result<OpenedFolder> there = open_caller_named_folder(state, at);
  if (there.ok()) return ok_status();
  if (there.error_kind() != ErrorKind::NotFound) return std::move(there).take_error();
  const fs::path name = at.filename();
  if (name.empty() || name == "." || name == ".." || at.parent_path() == at) return std::move(there).take_error();
  ZARVO_TRY_STATUS(make_window_picked_folders(state, at.parent_path()));
  ZARVO_TRY_ASSIGN(OpenedFolder parent, open_caller_named_folder(state, at.parent_path()));
  if (::mkdirat(parent.folder.fd, name.c_str(), 0755) != 0 && errno != EEXIST)
    return Error{"文件夹「" + at.string() + "」无法创建: " + errno_error_text(errno)};
  // What stands there now (one made meanwhile, a link) is judged by the door.
  Result<OpenedFolder> made = open_caller_named_folder(state, at);
  if (!made.ok()) return std::move(made).take_error();
  return ok_status();
}

Result<PickedTargetWrite> begin_picked_target_write(const PickedTarget& place, mode_t mode) {
  PickedTargetWrite write;
  write.temporary = temporary_path_beside(place.folder.real_path / place.name).filename().string();
  write.file = OwnedFd(::openat(place.folder.folder.fd, write.temporary.c_str(),
                                O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (write.file.fd < 0) return Error{errno_error_text(errno)};
  return write;
}

Status place_picked_target_write(const PickedTarget& place, PickedTargetWrite& write) {
  write.file.reset();
  const int folder = place.folder.folder.fd;
  if (::renameat(folder, write.temporary.c_str(), folder, place.name.c_str()) != 0) {
    const int error = errno;
    abandon_picked_target_write(place, write);
    return Error{errno_error_text(error)};
  }
  write.temporary.clear();
  (void)::fsync(folder);
  return ok_status();
}

void abandon_picked_target_write(const PickedTarget& place, PickedTargetWrite& write) {
  write.file.reset();
  if (!write.temporary.empty()) ::unlinkat(place.folder.folder.fd, write.temporary.c_str(), 0);
  write.temporary.clear();
}

Status write_picked_target_bytes(const PickedTarget& place, std::string_view bytes, mode_t new_mode) {
  const mode_t mode = place.there ? place.there->st_mode & 07777 : new_mode;
  ZARVO_TRY_ASSIGN(PickedTargetWrite write, begin_picked_target_write(place, mode));
  Status status = write_all_to_fd(write.file.fd, bytes);
  if (status.ok() && place.there && ::fchmod(write.file.fd, mode) != 0) status = Error{errno_error_text(errno)};
  if (status.ok() && ::fsync(write.file.fd) != 0) status = Error{errno_error_text(errno)};
  if (!status.ok()) {
    abandon_picked_target_write(place, write);
    return status;
  }
  return place_picked_target_write(place, write);
}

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
