// Opening the folders of a confined run's view once, beneath what the app
// holds.
#include "helpers/sandbox_view_folders.h"

#include <fcntl.h>
#include <sys/stat.h>

#include "core/paths.h"
#include "helpers/folder_beneath.h"
#include "helpers/path_containment.h"
#include "helpers/text_basics.h"

namespace zarvo {

namespace {

namespace fs = std::filesystem;

// `inner` beneath the folder `root` known as `known_as`: the folders on the
// way with no link followed, then the last name itself, never through a link.
Result<ViewFolder> open_beneath(int root, const fs::path& known_as, const fs::path& inner) {
  const fs::path shown = inner.empty() ? known_as : known_as / inner;
  if (!inner.empty() && !is_beneath_path(inner))
    return Error{"路径超出允许的目录: " + shown.string(), ErrorKind::Refused};
  OwnedFd parent;
  int at = root;
  std::string name = ".";
  if (!inner.empty()) {
    auto folder = open_folder_beneath(root, inner.parent_path());
    if (!folder.ok()) return Error{folder.error() + ": " + shown.string(), folder.error_kind()};
    parent = std::move(*folder);
    at = parent.fd;
    name = inner.filename().string();
  }
  OwnedFd opened(::openat(at, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
  if (opened.fd < 0) {
    const int error = errno;
    return Error{errno_error_text(error) + ": " + shown.string(),
                 error == ENOENT ? ErrorKind::NotFound : ErrorKind::General};
  }
  struct stat info {};
  if (::fstat(opened.fd, &info) != 0) return Error{errno_error_text(errno) + ": " + shown.string()};
  if (S_ISLNK(info.st_mode)) return Error{"路径超出允许的目录: " + shown.string(), ErrorKind::Refused};
  if (!S_ISDIR(info.st_mode) && !S_ISREG(info.st_mode))
    return Error{"不是文件夹: " + shown.string(), ErrorKind::InvalidInput};
  return ViewFolder{shown.lexically_normal().string(), std::move(opened)};
}

// The held root whose path holds `path`, the deepest where one holds
// another (an environment's root inside a workspace that is the home), and
// the part below it.
const HeldFolder* holding_root(const std::vector<HeldFolder>& roots, const fs::path& path, fs::path& inner) {
  const HeldFolder* found = nullptr;
  for (const HeldFolder& root : roots)
    if (root.held() && real_path_lies_within(path, root.path()) &&
        (!found || root.path().native().size() > found->path().native().size()))
      found = &root;
  if (!found) return nullptr;
  const fs::path below = path.lexically_relative(found->path());
  inner = below == "." ? fs::path() : below;
  return found;
}

}  // namespace

Result<ViewFolder> open_view_folder(const std::vector<HeldFolder>& roots, const std::string& given) {
  if (trim_view(given).empty() || !fs::path(given).is_absolute())
    return Error{"不是绝对路径: " + given, ErrorKind::InvalidInput};
  fs::path path = fs::path(given).lexically_normal();
  if (!path.has_filename() && path.has_relative_path()) path = path.parent_path();
  fs::path inner;
  if (const HeldFolder* root = holding_root(roots, path, inner)) return open_beneath(root->fd(), root->path(), inner);
  // Outside every held root: the one resolve, then no link past it.
  std::error_code ec;
  const fs::path real = fs::canonical(path, ec);
  if (ec) return Error{io_error_text(ec) + ": " + path.string(), ErrorKind::NotFound};
  if (const HeldFolder* root = holding_root(roots, real, inner)) return open_beneath(root->fd(), root->path(), inner);
  ZARVO_TRY_ASSIGN(OwnedFd top, open_real_folder("/"));
  return open_beneath(top.fd, "/", real.relative_path());
}

Result<ViewFolder> open_view_folder_beneath(const ViewFolder& folder, const fs::path& inner) {
  return open_beneath(folder.fd.fd, folder.path, inner == "." ? fs::path() : inner);
}

}  // namespace zarvo
