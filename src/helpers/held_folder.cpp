// A held folder: every file and folder beneath it reached through its
// descriptor, no link followed on any part of the way.
#include "helpers/held_folder.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

#include "core/atomic_file.h"
#include "core/paths.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

Error not_beneath(const fs::path& inner) { return Error{"路径超出允许的目录: " + inner.string(), ErrorKind::Refused}; }

bool is_link_at(int parent, const std::string& name) {
  struct stat info {};
  return ::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(info.st_mode);
}

// The parts of a relative path, "." and a trailing separator left out; none
// when the path leaves the folder or is absolute.
std::optional<std::vector<std::string>> parts_of(const fs::path& inner) {
  if (inner.is_absolute() || inner.has_root_name() || inner.has_root_directory()) return std::nullopt;
  std::vector<std::string> parts;
  for (const fs::path& part : inner) {
    std::string name = part.string();
    if (name.empty() || name == ".") continue;
    if (name == ".." || name.find('/') != std::string::npos) return std::nullopt;
    parts.push_back(std::move(name));
  }
  return parts;
}

fs::path joined(const std::vector<std::string>& parts, size_t count) {
  fs::path out;
  for (size_t i = 0; i < count && i < parts.size(); ++i) out /= parts[i];
  return out;
}

}  // namespace

bool is_beneath_path(const fs::path& inner) { return parts_of(inner).has_value(); }

Error link_in_place_refusal(const fs::path& shown) {
  return Error{"「" + shown.string() + "」是一个链接，应用不经过链接读写或删除文件：请移走这个链接后再试",
               ErrorKind::Refused};
}

Result<HeldFolder> HeldFolder::open_real(const fs::path& real) {
  if (!real.is_absolute()) return Error{"不是绝对路径: " + real.string(), ErrorKind::InvalidInput};
  OwnedFd top(::open("/", kFolderFlags));
  if (top.fd < 0) return Error{errno_error_text(errno)};
  HeldFolder root = adopt(std::move(top), "/");
  return root.folder(real.relative_path());
}

HeldFolder HeldFolder::adopt(OwnedFd folder, fs::path known_as) {
  HeldFolder held;
  held.fd_ = std::make_shared<OwnedFd>(std::move(folder));
  held.path_ = std::move(known_as);
  return held;
}

HeldFolder HeldFolder::with_link_trust(std::shared_ptr<const FolderLinkTrust> trust) const {
  HeldFolder root = *this;
  root.trust_ = std::move(trust);
  return root;
}

fs::path HeldFolder::shown(const fs::path& inner) const {
  if (inner.empty()) return path_;
  return path_ / inner;
}

Result<HeldFolder> HeldFolder::folder(const fs::path& inner, bool make) const {
  if (!held()) return Error{"文件夹未打开: " + path_.string()};
  std::optional<std::vector<std::string>> parts = parts_of(inner);
  if (!parts) return not_beneath(inner);
  OwnedFd current(::fcntl(fd(), F_DUPFD_CLOEXEC, 0));
  if (current.fd < 0) return Error{errno_error_text(errno)};
  for (size_t i = 0; i < parts->size(); ++i) {
    const std::string& name = (*parts)[i];
    int next = ::openat(current.fd, name.c_str(), kFolderFlags);
    if (next < 0 && errno == ENOENT && make) {
      if (::mkdirat(current.fd, name.c_str(), 0755) != 0 && errno != EEXIST) return Error{errno_error_text(errno)};
      next = ::openat(current.fd, name.c_str(), kFolderFlags);
    }
    if (next < 0) {
      const int error = errno;
      const fs::path so_far = shown(joined(*parts, i + 1));
      const bool is_link = (error == ELOOP || error == ENOTDIR) && is_link_at(current.fd, name);
      if (is_link && i == 0) {
        if (const TrustedFolderLink* trusted = trusted_link_named(name)) {
          ZARVO_TRY_ASSIGN(current, open_trusted_folder_link(current.fd, path_, name, *trusted, trust_->kept_from));
          continue;
        }
      }
      if (is_link) return link_in_place_refusal(so_far);
      if (error == ENOTDIR) return Error{"不是文件夹: " + so_far.string(), ErrorKind::InvalidInput};
      if (error == ENOENT) return Error{"文件夹不存在: " + so_far.string(), ErrorKind::NotFound};
      return Error{errno_error_text(error) + ": " + so_far.string()};
    }
    current = OwnedFd(next);
  }
  HeldFolder opened = adopt(std::move(current), shown(joined(*parts, parts->size())));
  // The root itself stays a root; what lies beneath it is trusted nowhere.
  if (parts->empty()) opened.trust_ = trust_;
  return opened;
}

const TrustedFolderLink* HeldFolder::trusted_link_named(const std::string& name) const {
  if (!trust_) return nullptr;
  for (const TrustedFolderLink& link : trust_->links)
    if (link.name == name) return &link;
  return nullptr;
}

Status HeldFolder::make_folders(const fs::path& inner, int mode) const {
  if (!held()) return Error{"文件夹未打开: " + path_.string()};
  std::optional<std::vector<std::string>> parts = parts_of(inner);
  if (!parts) return not_beneath(inner);
  HeldFolder current = *this;
  for (const std::string& name : *parts) {
    if (::mkdirat(current.fd(), name.c_str(), static_cast<mode_t>(mode)) != 0 && errno != EEXIST)
      return Error{errno_error_text(errno) + ": " + current.shown(name).string()};
    ZARVO_TRY_ASSIGN(HeldFolder next, current.folder(name));
    current = std::move(next);
  }
  return ok_status();
}

Result<bool> HeldFolder::make_folder(const fs::path& inner, int mode) const {
  ZARVO_TRY_ASSIGN(auto place, parent_of(inner, false));
  auto& [parent, name] = place;
  if (::mkdirat(parent.fd(), name.c_str(), static_cast<mode_t>(mode)) == 0) return true;
  const int error = errno;
  if (error != EEXIST) return Error{errno_error_text(error) + ": " + shown(inner).string()};
  struct stat info {};
  if (::fstatat(parent.fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return Error{errno_error_text(errno)};
  if (S_ISLNK(info.st_mode)) return link_in_place_refusal(shown(inner));
  if (!S_ISDIR(info.st_mode)) return Error{"不是文件夹: " + shown(inner).string(), ErrorKind::InvalidInput};
  return false;
}

Result<std::pair<HeldFolder, std::string>> HeldFolder::parent_of(const fs::path& inner, bool make) const {
  if (!held()) return Error{"文件夹未打开: " + path_.string()};
  std::optional<std::vector<std::string>> parts = parts_of(inner);
  if (!parts || parts->empty()) return not_beneath(inner);
  ZARVO_TRY_ASSIGN(HeldFolder parent, folder(joined(*parts, parts->size() - 1), make));
  return std::make_pair(std::move(parent), parts->back());
}

std::optional<struct stat> HeldFolder::entry(const fs::path& inner) const {
  if (!held()) return std::nullopt;
  std::optional<std::vector<std::string>> parts = parts_of(inner);
  if (!parts) return std::nullopt;
  if (parts->empty()) {
    struct stat info {};
    if (::fstat(fd(), &info) != 0) return std::nullopt;
    return info;
  }
  Result<std::pair<HeldFolder, std::string>> place = parent_of(inner, false);
  if (!place) return std::nullopt;
  struct stat info {};
  if (::fstatat(place->first.fd(), place->second.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  // A link trusted at an app folder of this root is the folder it leads to
  // while it is the one trusted, and the link itself once it is not.
  if (S_ISLNK(info.st_mode) && parts->size() == 1 && trusted_link_named(parts->front()))
    if (Result<HeldFolder> followed = folder(parts->front()); followed.ok()) {
      struct stat led {};
      if (::fstat(followed->fd(), &led) == 0) return led;
    }
  return info;
}

bool HeldFolder::is_folder(const fs::path& inner) const {
  std::optional<struct stat> info = entry(inner);
  return info && S_ISDIR(info->st_mode);
}

bool HeldFolder::is_file(const fs::path& inner) const {
  std::optional<struct stat> info = entry(inner);
  return info && S_ISREG(info->st_mode);
}

Result<std::vector<FolderEntry>> HeldFolder::entries(const fs::path& inner) const {
  ZARVO_TRY_ASSIGN(HeldFolder listed, folder(inner));
  return folder_entries(listed.fd());
}

Result<std::optional<std::string>> HeldFolder::read_file(const fs::path& inner, uint64_t limit) const {
  Result<std::pair<HeldFolder, std::string>> place = parent_of(inner, false);
  if (!place) {
    if (place.error_kind() == ErrorKind::NotFound) return std::optional<std::string>();
    return std::move(place).take_error();
  }
  auto& [parent, name] = *place;
  OwnedFd file(::openat(parent.fd(), name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (file.fd < 0) {
    const int error = errno;
    if (error == ENOENT) return std::optional<std::string>();
    if (error == ELOOP || (error == ENXIO && is_link_at(parent.fd(), name))) return link_in_place_refusal(shown(inner));
    return Error{errno_error_text(error) + ": " + shown(inner).string()};
  }
  struct stat info {};
  if (::fstat(file.fd, &info) != 0) return Error{errno_error_text(errno)};
  if (!S_ISREG(info.st_mode)) return Error{"不是普通文件: " + shown(inner).string(), ErrorKind::InvalidInput};
  if (static_cast<uint64_t>(info.st_size) > limit)
    return Error{"文件过大: " + shown(inner).string(), ErrorKind::InvalidInput};
  ZARVO_TRY_ASSIGN(std::string bytes, read_bounded(file.fd, limit, shown(inner).string()));
  return std::optional<std::string>(std::move(bytes));
}

Status HeldFolder::write_file(const fs::path& inner, std::string_view bytes, int mode, bool make_parents) const {
  ZARVO_TRY_ASSIGN(auto place, parent_of(inner, make_parents));
  auto& [parent, name] = place;
  struct stat info {};
  if (::fstatat(parent.fd(), name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(info.st_mode))
    return Error{"同名的文件夹已存在: " + shown(inner).string(), ErrorKind::InvalidInput};
  const std::string temporary = temporary_path_beside(shown(inner)).filename().string();
  return write_file_beneath(parent.fd(), name, temporary, bytes, mode);
}

Result<OwnedFd> HeldFolder::open_file(const fs::path& inner, int flags, int mode) const {
  ZARVO_TRY_ASSIGN(auto place, parent_of(inner, false));
  auto& [parent, name] = place;
  OwnedFd file(::openat(parent.fd(), name.c_str(), flags | O_NOFOLLOW | O_CLOEXEC, static_cast<mode_t>(mode)));
  if (file.fd < 0) {
    const int error = errno;
    if (error == ELOOP || (error == ENXIO && is_link_at(parent.fd(), name))) return link_in_place_refusal(shown(inner));
    if (error == ENOENT) return Error{"文件不存在: " + shown(inner).string(), ErrorKind::NotFound};
    return Error{errno_error_text(error) + ": " + shown(inner).string()};
  }
  return file;
}

Status HeldFolder::move(const fs::path& from, const HeldFolder& target, const fs::path& to, bool replace) const {
  ZARVO_TRY_ASSIGN(auto source, parent_of(from, false));
  ZARVO_TRY_ASSIGN(auto destination, target.parent_of(to, false));
  const unsigned flags = replace ? 0u : static_cast<unsigned>(RENAME_NOREPLACE);
  if (::renameat2(source.first.fd(), source.second.c_str(), destination.first.fd(), destination.second.c_str(),
                  flags) == 0)
    return ok_status();
  const int error = errno;
  if (error == EEXIST || error == ENOTEMPTY) return Error{"目标已存在: " + target.shown(to).string(), ErrorKind::Busy};
  if (error == ENOENT) return Error{"文件不存在: " + shown(from).string(), ErrorKind::NotFound};
  return Error{errno_error_text(error) + ": " + shown(from).string()};
}

Status HeldFolder::rename(const fs::path& from, const fs::path& to, bool replace) const {
  return move(from, *this, to, replace);
}

Status HeldFolder::exchange(const fs::path& a, const fs::path& b) const {
  ZARVO_TRY_ASSIGN(auto first, parent_of(a, false));
  ZARVO_TRY_ASSIGN(auto second, parent_of(b, false));
  if (::renameat2(first.first.fd(), first.second.c_str(), second.first.fd(), second.second.c_str(), RENAME_EXCHANGE) ==
      0)
    return ok_status();
  return Error{errno_error_text(errno) + ": " + shown(a).string()};
}

Status HeldFolder::remove(const fs::path& inner) const {
  Result<std::pair<HeldFolder, std::string>> place = parent_of(inner, false);
  if (!place) {
    // A folder on the way already gone leaves nothing to remove.
    if (place.error_kind() == ErrorKind::NotFound) return ok_status();
    return std::move(place).take_error();
  }
  return remove_beneath(place->first.fd(), place->second);
}

}  // namespace zarvo
