// Listing a folder beneath the folder opened once.
#include "file_refs/opened_subfolders.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "core/paths.h"
#include "helpers/folder_beneath.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

fs::path without_trailing_separator(fs::path path) {
  path = path.lexically_normal();
  if (!path.has_filename() && path.has_parent_path() && path != path.root_path()) path = path.parent_path();
  return path;
}

// `inner` (no "..") below `folder`, or none.
std::optional<fs::path> inside(const fs::path& path, const fs::path& folder) {
  fs::path inner = without_trailing_separator(path).lexically_relative(without_trailing_separator(folder));
  if (inner.empty() || *inner.begin() == "..") return std::nullopt;
  return inner;
}

std::optional<fs::path> real_path_of(const fs::path& path) {
  std::error_code ec;
  fs::path real = fs::canonical(path, ec);
  if (ec) return std::nullopt;
  return real;
}

// The folder `inner` opened beneath `dir`: -1 with errno set where it cannot be.
int open_inner_folder(int dir, const fs::path& inner) {
  struct open_how how {};
  how.flags = static_cast<uint64_t>(O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  long fd = ::syscall(SYS_openat2, dir, inner.c_str(), &how, sizeof how);
  if (fd >= 0 || (errno != ENOSYS && errno != EPERM)) return static_cast<int>(fd);
  // No openat2: every component opened without following a link.
  auto opened = open_folder_beneath(dir, inner);
  if (!opened.ok()) {
    errno = opened.error_kind() == ErrorKind::NotFound ? ENOENT : ELOOP;
    return -1;
  }
  return std::exchange(opened->fd, -1);
}

}  // namespace

Result<std::optional<std::vector<std::string>>> folder_names_beneath(const fs::path& path, const OpenedFolder& folder) {
  using Names = std::optional<std::vector<std::string>>;
  std::optional<fs::path> first = inside(path, folder.named);
  OwnedFd opened(first ? open_inner_folder(folder.folder.fd, *first) : -1);
  if (opened.fd < 0) {
    const int error = first ? errno : EXDEV;
    if (error != EXDEV && error != ELOOP) {
      if (error == ENOENT || error == ENOTDIR) return Names();
      return Error{errno_error_text(error)};
    }
    // A link inside that names its target by the full path: the real path
    // below the folder's real path, opened beneath the folder again.
    std::optional<fs::path> real = real_path_of(path);
    std::optional<fs::path> inner = real ? inside(*real, folder.real_path) : std::nullopt;
    if (!inner || (first && *inner == *first)) return Names();
    opened = OwnedFd(open_inner_folder(folder.folder.fd, *inner));
    if (opened.fd < 0) {
      if (errno == EXDEV || errno == ELOOP || errno == ENOENT || errno == ENOTDIR) return Names();
      return Error{errno_error_text(errno)};
    }
  }
  ZARVO_TRY_ASSIGN(std::vector<FolderEntry> entries, folder_entries(opened.fd));
  std::vector<std::string> names;
  names.reserve(entries.size());
  for (FolderEntry& entry : entries) names.push_back(std::move(entry.name));
  return Names(std::move(names));
}

}  // namespace zarvo
