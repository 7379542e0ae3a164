#include "manuscripts/richpost_held_folders.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <string>
#include <string_view>
#include <system_error>

#include "core/paths.h"
#include "helpers/manuscript_paths.h"
#include "helpers/owned_fd.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kOpenedFolders = "/proc/self/fd/";

// The descriptor an opened folder's own name stands for, and the path below
// it ("/proc/self/fd/<n>/<inner>"); none for any other path.
std::optional<std::pair<int, fs::path>> opened_descriptor(const fs::path& path) {
  std::string_view text = path.native();
  if (!text.starts_with(kOpenedFolders)) return std::nullopt;
  text.remove_prefix(kOpenedFolders.size());
  std::string_view inner;
  if (size_t slash = text.find('/'); slash != std::string_view::npos) {
    inner = text.substr(slash + 1);
    text = text.substr(0, slash);
  }
  while (!inner.empty() && inner.back() == '/') inner.remove_suffix(1);
  if (text.empty() || text.size() > 9) return std::nullopt;
  int fd = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    fd = fd * 10 + (c - '0');
  }
  return std::pair{fd, fs::path(inner)};
}

}  // namespace

Result<HeldFolder> held_package_folder(const fs::path& package_dir) {
  if (package_dir.empty()) return Error{"缺少工程文件夹", ErrorKind::InvalidInput};
  if (std::optional<std::pair<int, fs::path>> opened = opened_descriptor(package_dir)) {
    if (!opened->second.empty()) {
      // A folder below an opened one: reached beneath that descriptor.
      ZARVO_TRY_ASSIGN(HeldFolder above,
                       held_package_folder(std::string(kOpenedFolders) + std::to_string(opened->first)));
      if (!is_beneath_path(opened->second))
        return Error{"不是文件夹: " + package_dir.string(), ErrorKind::InvalidInput};
      return above.folder(opened->second);
    }
    OwnedFd copy(::fcntl(opened->first, F_DUPFD_CLOEXEC, 0));
    if (copy.fd < 0) return Error{errno_error_text(errno) + ": " + package_dir.string()};
    struct stat info {};
    if (::fstat(copy.fd, &info) != 0 || !S_ISDIR(info.st_mode))
      return Error{"不是文件夹: " + package_dir.string(), ErrorKind::InvalidInput};
    std::error_code ec;
    fs::path lies_at = fs::read_symlink(package_dir, ec);
    return HeldFolder::adopt(std::move(copy), ec || !lies_at.is_absolute() ? package_dir : lies_at);
  }
  std::error_code ec;
  fs::path absolute = package_dir.is_absolute() ? package_dir : fs::absolute(package_dir, ec);
  if (ec) return Error{ec.message() + ": " + package_dir.string()};
  return HeldFolder::open_real(absolute.lexically_normal());
}

Result<HeldFolder> held_richpost_theme_store(const fs::path& package_dir, bool make) {
  if (package_dir.empty()) return Error{"缺少工程文件夹", ErrorKind::InvalidInput};
  std::error_code ec;
  fs::path root = find_manuscripts_root(package_dir);
  if (!root.is_absolute()) root = fs::absolute(root, ec);
  if (ec) return Error{ec.message() + ": " + root.string()};
  ZARVO_TRY_ASSIGN(HeldFolder content_root, HeldFolder::open_real(root.lexically_normal()));
  return content_root.folder("themes", make);
}

std::optional<struct stat> held_entry_at(const fs::path& path) {
  if (!path.has_filename()) return std::nullopt;
  Result<HeldFolder> folder = held_package_folder(path.parent_path());
  if (!folder.ok()) return std::nullopt;
  return folder->entry(path.filename());
}

Result<std::optional<std::string>> read_held_file_at(const fs::path& path, uint64_t limit) {
  if (!path.has_filename()) return Error{"不是文件: " + path.string(), ErrorKind::InvalidInput};
  Result<HeldFolder> folder = held_package_folder(path.parent_path());
  if (failed_with(folder, ErrorKind::NotFound)) return std::optional<std::string>();
  if (!folder.ok()) return std::move(folder).take_error();
  return folder->read_file(path.filename(), limit);
}

std::optional<fs::path> name_beneath(const fs::path& folder, const fs::path& path) {
  const fs::path inner = path.lexically_normal().lexically_relative(folder.lexically_normal());
  if (inner.empty() || inner == "." || !is_beneath_path(inner)) return std::nullopt;
  return inner;
}

}  // namespace zarvo
