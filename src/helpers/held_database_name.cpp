// Database files beneath held folders: one descriptor per folder for the run,
// each file named through it.
#include "helpers/held_database_name.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <map>
#include <mutex>
#include <utility>

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPrefix = "/proc/self/fd/";

struct HeldDatabaseFolder {
  // Closed once the last connection holding it is gone.
  std::weak_ptr<OwnedFd> fd;
  int number = -1;
  fs::path known_as;
};

struct HeldDatabaseFolders {
  std::mutex mutex;
  // By device and inode.
  std::map<std::pair<uint64_t, uint64_t>, HeldDatabaseFolder> by_identity;
};

HeldDatabaseFolders& held_database_folders() {
  static HeldDatabaseFolders* folders = new HeldDatabaseFolders;
  return *folders;
}

bool is_plain_name(std::string_view name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
         name.find('\0') == std::string_view::npos;
}

std::string prefix_of(int fd) { return std::string(kPrefix) + std::to_string(fd) + "/"; }

}  // namespace

Result<HeldDatabaseName> database_file_beneath(const HeldFolder& folder, std::string_view file) {
  if (!folder.held()) return Error{"数据库所在的文件夹没有打开"};
  if (!is_plain_name(file)) return Error{"数据库文件名无效: " + std::string(file), ErrorKind::InvalidInput};
  struct stat info {};
  if (::fstat(folder.fd(), &info) != 0 || !S_ISDIR(info.st_mode))
    return Error{"无法读取数据库所在的文件夹: " + folder.path().string()};
  const std::pair<uint64_t, uint64_t> identity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
  HeldDatabaseFolders& folders = held_database_folders();
  std::lock_guard lock(folders.mutex);
  HeldDatabaseFolder& held = folders.by_identity[identity];
  // While its descriptor is open the folder keeps its inode (even removed),
  // so no other folder shares its device and inode meanwhile.
  std::shared_ptr<OwnedFd> fd = held.fd.lock();
  if (!fd) {
    const int number = ::fcntl(folder.fd(), F_DUPFD_CLOEXEC, 3);
    if (number < 0) {
      folders.by_identity.erase(identity);
      return Error{"无法打开数据库所在的文件夹: " + folder.path().string()};
    }
    fd = std::make_shared<OwnedFd>(number);
    held.fd = fd;
    held.number = number;
  }
  held.known_as = folder.path();
  // Folders no connection holds any more are forgotten.
  for (auto it = folders.by_identity.begin(); it != folders.by_identity.end();)
    it = it->second.fd.expired() ? folders.by_identity.erase(it) : std::next(it);
  return HeldDatabaseName{fs::path(prefix_of(held.number) + std::string(file)), std::move(fd)};
}

bool is_held_database_name(const fs::path& path) { return path.native().starts_with(kPrefix); }

std::shared_ptr<const void> held_database_folder_of(const fs::path& path) {
  const std::string& name = path.native();
  if (!name.starts_with(kPrefix)) return nullptr;
  const std::string fd_text = name.substr(kPrefix.size(), name.find('/', kPrefix.size()) - kPrefix.size());
  HeldDatabaseFolders& folders = held_database_folders();
  std::lock_guard lock(folders.mutex);
  for (const auto& [identity, held] : folders.by_identity)
    if (std::to_string(held.number) == fd_text)
      if (std::shared_ptr<OwnedFd> fd = held.fd.lock()) return fd;
  return nullptr;
}

std::vector<std::string> held_database_prefixes_inside(const fs::path& folder) {
  const std::string top = folder.lexically_normal().string();
  std::vector<std::string> prefixes;
  HeldDatabaseFolders& folders = held_database_folders();
  std::lock_guard lock(folders.mutex);
  for (const auto& [identity, held] : folders.by_identity) {
    if (held.fd.expired()) continue;
    const std::string known = held.known_as.lexically_normal().string();
    if (known == top ||
        (known.size() > top.size() && known.starts_with(top) && (top.ends_with('/') || known[top.size()] == '/')))
      prefixes.push_back(prefix_of(held.number));
  }
  return prefixes;
}

fs::path shown_database_path(const fs::path& path) {
  const std::string& name = path.native();
  if (!name.starts_with(kPrefix)) return path;
  const size_t slash = name.find('/', kPrefix.size());
  if (slash == std::string::npos) return path;
  const std::string fd_text = name.substr(kPrefix.size(), slash - kPrefix.size());
  HeldDatabaseFolders& folders = held_database_folders();
  std::lock_guard lock(folders.mutex);
  for (const auto& [identity, held] : folders.by_identity)
    if (!held.fd.expired() && std::to_string(held.number) == fd_text) return held.known_as / name.substr(slash + 1);
  return path;
}

}  // namespace zarvo
