// Files and folders reached through descriptors beneath a tree's root.
#include "helpers/folder_beneath.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/openat2.h>
#include <stdio.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

#include "core/paths.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr const char* kOutside = "路径超出允许的目录";
constexpr int kFolderFlags = O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC;

Error errno_refusal(int error, const std::string& shown) {
  if (error == ENOENT) return Error{"文件不存在: " + shown, ErrorKind::NotFound};
  // A link (ELOOP), or a file where a folder should be (ENOTDIR).
  if (error == ELOOP || error == ENOTDIR || error == EXDEV) return Error{kOutside, ErrorKind::Refused};
  return Error{errno_error_text(error)};
}

bool single_name(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

Status remove_folder_contents(int folder) {
  OwnedFd listed(::dup(folder));
  if (listed.fd < 0) return Error{errno_error_text(errno)};
  DIR* dir = ::fdopendir(listed.fd);
  if (!dir) return Error{errno_error_text(errno)};
  listed.fd = -1;  // the stream owns it now
  std::vector<std::string> names;
  while (struct dirent* entry = ::readdir(dir)) {
    std::string name = entry->d_name;
    if (name != "." && name != "..") names.push_back(std::move(name));
  }
  ::closedir(dir);
  for (const std::string& name : names) ZARVO_TRY_STATUS(remove_beneath(folder, name));
  return ok_status();
}

}  // namespace

Result<OwnedFd> open_real_folder(const fs::path& real) {
  if (!real.is_absolute()) return Error{kOutside, ErrorKind::Refused};
  OwnedFd top(::open("/", kFolderFlags));
  if (top.fd < 0) return Error{errno_error_text(errno)};
  return open_folder_beneath(top.fd, real.relative_path());
}

Result<std::vector<FolderEntry>> folder_entries(int folder) {
  // A fresh opening of the folder, so the listing starts at its beginning
  // whatever read the caller's descriptor before.
  OwnedFd listed(::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (listed.fd < 0) return Error{errno_error_text(errno)};
  DIR* dir = ::fdopendir(listed.fd);
  if (!dir) return Error{errno_error_text(errno)};
  listed.fd = -1;  // the stream owns it now
  std::vector<FolderEntry> entries;
  int error = 0;
  for (;;) {
    errno = 0;
    struct dirent* entry = ::readdir(dir);
    if (!entry) {
      error = errno;
      break;
    }
    std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    FolderEntry one;
    if (::fstatat(::dirfd(dir), name.c_str(), &one.info, AT_SYMLINK_NOFOLLOW) != 0) continue;
    one.name = std::move(name);
    entries.push_back(std::move(one));
  }
  ::closedir(dir);
  if (error != 0) return Error{errno_error_text(error)};
  return entries;
}

Result<OwnedFd> open_folder_beneath(int root, const fs::path& inner, bool make) {
  OwnedFd current(::fcntl(root, F_DUPFD_CLOEXEC, 0));
  if (current.fd < 0) return Error{errno_error_text(errno)};
  for (const fs::path& part : inner) {
    const std::string name = part.string();
    if (name.empty() || name == ".") continue;
    if (!single_name(name)) return Error{kOutside, ErrorKind::Refused};
    int next = ::openat(current.fd, name.c_str(), kFolderFlags);
    if (next < 0 && errno == ENOENT && make) {
      if (::mkdirat(current.fd, name.c_str(), 0755) != 0 && errno != EEXIST) return Error{errno_error_text(errno)};
      next = ::openat(current.fd, name.c_str(), kFolderFlags);
    }
    if (next < 0) {
      const int error = errno;
      // A link and a file in the way both answer ENOTDIR here.
      struct stat info {};
      if ((error == ENOTDIR || error == ELOOP) &&
          ::fstatat(current.fd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && !S_ISLNK(info.st_mode))
        return Error{"不是文件夹: " + inner.string(), ErrorKind::InvalidInput};
      return errno_refusal(error, inner.string());
    }
    current = OwnedFd(next);
  }
  return current;
}

std::optional<struct stat> entry_followed_beneath(int parent, const std::string& name) {
  if (!single_name(name)) return std::nullopt;
  struct open_how how {};
  how.flags = static_cast<uint64_t>(O_PATH | O_CLOEXEC);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  OwnedFd fd(static_cast<int>(::syscall(SYS_openat2, parent, name.c_str(), &how, sizeof how)));
  struct stat info {};
  if (fd.fd < 0 || ::fstat(fd.fd, &info) != 0) return std::nullopt;
  return info;
}

std::optional<struct stat> entry_beneath(int parent, const std::string& name) {
  struct stat info {};
  if (!single_name(name) || ::fstatat(parent, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
  return info;
}

Result<std::optional<std::string>> read_file_beneath(int parent, const std::string& name, uint64_t limit) {
  if (!single_name(name)) return std::optional<std::string>();
  OwnedFd fd(::openat(parent, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (fd.fd < 0) {
    if (errno == ENOENT || errno == ELOOP || errno == ENOTDIR || errno == ENXIO) return std::optional<std::string>();
    return Error{errno_error_text(errno)};
  }
  struct stat info {};
  if (::fstat(fd.fd, &info) != 0) return Error{errno_error_text(errno)};
  if (!S_ISREG(info.st_mode)) return std::optional<std::string>();
  if (static_cast<uint64_t>(info.st_size) > limit) return Error{"文件过大: " + name, ErrorKind::InvalidInput};
  ZARVO_TRY_ASSIGN(std::string bytes, read_bounded(fd.fd, limit, name));
  return std::optional<std::string>(std::move(bytes));
}

Result<std::string> read_bounded(int fd, uint64_t limit, const std::string& shown) {
  std::string bytes;
  char buffer[65536];
  for (;;) {
    ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Error{errno_error_text(errno)};
    if (got == 0) break;
    bytes.append(buffer, static_cast<size_t>(got));
    if (bytes.size() > limit) return Error{"文件过大: " + shown, ErrorKind::InvalidInput};
  }
  return bytes;
}

Status write_file_beneath(int parent, const std::string& name, const std::string& temporary_name,
                          std::string_view bytes, int mode) {
  if (!single_name(name) || !single_name(temporary_name)) return Error{kOutside, ErrorKind::Refused};
  OwnedFd fd(::openat(parent, temporary_name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (fd.fd < 0) return Error{errno_error_text(errno)};
  auto fail = [&](int error) {
    fd.reset();
    ::unlinkat(parent, temporary_name.c_str(), 0);
    return Error{errno_error_text(error)};
  };
  for (size_t written = 0; written < bytes.size();) {
    ssize_t put = ::write(fd.fd, bytes.data() + written, bytes.size() - written);
    if (put < 0 && errno == EINTR) continue;
    if (put < 0) return fail(errno);
    written += static_cast<size_t>(put);
  }
  if (::fsync(fd.fd) != 0) return fail(errno);
  fd.reset();
  if (::renameat(parent, temporary_name.c_str(), parent, name.c_str()) != 0) return fail(errno);
  (void)::fsync(parent);
  return ok_status();
}

Status claim_file_beneath(int parent, const std::string& name, int mode) {
  if (!single_name(name)) return Error{kOutside, ErrorKind::Refused};
  OwnedFd fd(::openat(parent, name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
  if (fd.fd < 0) return Error{errno_error_text(errno)};
  return ok_status();
}

Result<bool> make_folder_at(int parent, const std::string& name) {
  if (!single_name(name)) return Error{kOutside, ErrorKind::Refused};
  if (::mkdirat(parent, name.c_str(), 0755) == 0) return true;
  if (errno == EEXIST) return false;
  return Error{errno_error_text(errno)};
}

Status rename_beneath(int from, const std::string& from_name, int to, const std::string& to_name) {
  if (!single_name(from_name) || !single_name(to_name)) return Error{kOutside, ErrorKind::Refused};
  if (::renameat2(from, from_name.c_str(), to, to_name.c_str(), RENAME_NOREPLACE) == 0) return ok_status();
  return Error{errno_error_text(errno)};
}

Status remove_beneath(int parent, const std::string& name) {
  std::optional<struct stat> info = entry_beneath(parent, name);
  if (!info) return ok_status();
  if (S_ISDIR(info->st_mode)) {
    OwnedFd folder(::openat(parent, name.c_str(), kFolderFlags));
    if (folder.fd < 0) return errno == ENOENT ? ok_status() : Error{errno_error_text(errno)};
    ZARVO_TRY_STATUS(remove_folder_contents(folder.fd));
    if (::unlinkat(parent, name.c_str(), AT_REMOVEDIR) != 0 && errno != ENOENT) return Error{errno_error_text(errno)};
    return ok_status();
  }
  if (::unlinkat(parent, name.c_str(), 0) != 0 && errno != ENOENT) return Error{errno_error_text(errno)};
  return ok_status();
}

fs::path opened_descriptor_name(int fd) { return fs::path("/proc/self/fd") / std::to_string(fd); }

}  // namespace zarvo
