// Walking the space root for the workspace search.
#include "tools/workspace_search/workspace_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <utility>

#include "file_refs/opened_files.h"
#include "helpers/folder_beneath.h"
#include "helpers/text_basics.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

Error os_error(int code) { return make_error(std::strerror(code)); }

std::optional<std::string> real_path_of(const fs::path& path) {
  std::unique_ptr<char, decltype(&std::free)> real(::realpath(path.c_str(), nullptr), &std::free);
  if (!real) return std::nullopt;
  return std::string(real.get());
}

bool inside(const std::string& real, const std::string& real_root) {
  if (real == real_root) return true;
  if (real_root == "/") return true;
  return real.size() > real_root.size() && real.compare(0, real_root.size(), real_root) == 0 &&
         real[real_root.size()] == '/';
}

// Where the opened folder or file `fd` lies now (its descriptor's own path).
std::optional<std::string> opened_real_path(int fd) {
  std::error_code ec;
  fs::path real = fs::read_symlink(opened_descriptor_name(fd), ec);
  if (ec || !real.is_absolute()) return std::nullopt;
  return real.string();
}

struct DirCloser {
  void operator()(DIR* dir) const { ::closedir(dir); }
};

class Walk {
 public:
  Walk(std::string real_root, const GlobPattern& pattern, std::vector<WorkspaceSearchFile>& out)
      : real_root_(std::move(real_root)), pattern_(pattern), out_(out) {}

  bool first_visit(const struct stat& st) { return visited_.insert({st.st_dev, st.st_ino}).second; }

  // `seen` is what the folder was when it was judged; a folder swapped for
  // something else (a link leading out, say) before it is opened is skipped,
  // and so is one that, opened, lies outside the root. Its entries are then
  // looked at in the folder opened, never by its name again.
  Status walk(const fs::path& dir, const std::string& relative_prefix, const struct stat& seen) {
    std::unique_ptr<DIR, DirCloser> handle(::opendir(dir.c_str()));
    if (!handle) return os_error(errno);
    const int folder = ::dirfd(handle.get());
    struct stat opened {};
    if (::fstat(folder, &opened) != 0) return os_error(errno);
    if (opened.st_dev != seen.st_dev || opened.st_ino != seen.st_ino) return ok_status();
    const std::optional<std::string> opened_real = opened_real_path(folder);
    if (!opened_real || !inside(*opened_real, real_root_)) return ok_status();
    const fs::path opened_name = opened_descriptor_name(folder);
    while (true) {
      errno = 0;
      const dirent* entry = ::readdir(handle.get());
      if (!entry) {
        if (errno != 0) return os_error(errno);
        return ok_status();
      }
      const std::string name = entry->d_name;
      if (name == "." || name == "..") continue;
      const fs::path full = dir / name;
      struct stat st {};
      if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return os_error(errno);
      if (S_ISLNK(st.st_mode)) {
        // A link counts as what it points at, but only while that lies
        // inside the root; a dangling link is skipped like any other odd entry.
        auto real = real_path_of(opened_name / name);
        if (!real || !inside(*real, real_root_) || ::fstatat(folder, name.c_str(), &st, 0) != 0) continue;
      }
      const std::string relative = relative_prefix + utf8_lossy(name);
      if (S_ISDIR(st.st_mode)) {
        if (!first_visit(st)) continue;
        ZARVO_TRY_STATUS(walk(full, relative + "/", st));
      } else if (S_ISREG(st.st_mode) && pattern_.matches(relative)) {
        out_.push_back({full, relative, is_valid_utf8(name) ? name : std::string(), st.st_dev, st.st_ino});
      }
    }
  }

 private:
  std::string real_root_;
  const GlobPattern& pattern_;
  std::vector<WorkspaceSearchFile>& out_;
  std::set<std::pair<dev_t, ino_t>> visited_;
};

}  // namespace

Status collect_workspace_files(const fs::path& root, const GlobPattern& pattern,
                               std::vector<WorkspaceSearchFile>& out) {
  auto real_root = real_path_of(root);
  if (!real_root) return os_error(errno);
  struct stat st {};
  if (::stat(real_root->c_str(), &st) != 0) return os_error(errno);
  Walk walk(*real_root, pattern, out);
  walk.first_visit(st);
  return walk.walk(root, "", st);
}

std::optional<std::string> read_workspace_file(const WorkspaceSearchFile& file, const fs::path& root) {
  // Opened beneath the root (the file door: a link swapped in since the walk
  // leads no further than the root), never waiting on a FIFO, and read only
  // while it is still the regular file the walk saw.
  auto opened = open_file_beneath(file.full_path, {root});
  if (!opened.ok() || !*opened) return std::nullopt;
  const int fd = (*opened)->file.fd;
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_dev != file.device || st.st_ino != file.inode ||
      static_cast<uint64_t>(st.st_size) > kWorkspaceSearchMaxFileBytes)
    return std::nullopt;
  std::string bytes;
  bytes.reserve(static_cast<size_t>(st.st_size));
  char buffer[65536];
  while (true) {
    const ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      return std::nullopt;
    }
    if (n == 0) break;
    bytes.append(buffer, static_cast<size_t>(n));
    if (bytes.size() > kWorkspaceSearchMaxFileBytes) return std::nullopt;  // it grew while being read
  }
  return bytes;
}

}  // namespace zarvo
