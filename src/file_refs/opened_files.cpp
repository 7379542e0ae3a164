// Opening a named file once and judging what was opened.
#include "file_refs/opened_files.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "core/atomic_file.h"
#include "core/paths.h"
#include "file_refs/file_confinement.h"
#include "file_refs/file_import.h"
#include "file_refs/path_walk.h"
#include "file_refs/picked_file.h"
#include "helpers/folder_beneath.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

thread_local AppState* t_outside_caller = nullptr;
thread_local AppState* t_window_caller = nullptr;

constexpr int kReadFlags = O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

bool lies_within(const fs::path& real, const fs::path& folder) {
  auto inner = real.lexically_relative(folder);
  return !inner.empty() && *inner.begin() != ".." && inner != ".";
}

// Where the descriptor's file lies now.
std::optional<fs::path> descriptor_path(int fd) {
  std::error_code ec;
  fs::path real = fs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
  if (ec || real.empty() || !real.is_absolute()) return std::nullopt;
  return real;
}

// The opened descriptor as an OpenedFile when it is a regular file.
Result<std::optional<OpenedFile>> regular_file_of(OwnedFd& fd, const fs::path& fallback_path) {
  struct stat info {};
  if (::fstat(fd.fd, &info) != 0) return Error{errno_error_text(errno)};
  if (!S_ISREG(info.st_mode)) return std::optional<OpenedFile>();
  // Reads from here on wait for the data as a plain read does.
  int flags = ::fcntl(fd.fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd.fd, F_SETFL, flags & ~O_NONBLOCK);
  OpenedFile opened;
  opened.real_path = descriptor_path(fd.fd).value_or(fallback_path);
  opened.size = static_cast<uint64_t>(info.st_size);
  opened.device = info.st_dev;
  opened.inode = info.st_ino;
  opened.file = std::move(fd);
  return std::optional<OpenedFile>(std::move(opened));
}

// Each component of `inner` opened beneath `dir` without following a link.
int open_components_without_links(int dir, const fs::path& inner) {
  OwnedFd current(::dup(dir));
  if (current.fd < 0) return -1;
  std::vector<fs::path> parts(inner.begin(), inner.end());
  for (size_t i = 0; i + 1 < parts.size(); ++i) {
    if (parts[i] == "..") {
      errno = EXDEV;
      return -1;
    }
    int next = ::openat(current.fd, parts[i].c_str(), O_PATH | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (next < 0) return -1;
    current.reset();
    current.fd = next;
  }
  if (parts.empty() || parts.back() == "..") {
    errno = EXDEV;
    return -1;
  }
  return ::openat(current.fd, parts.back().c_str(), kReadFlags | O_NOFOLLOW);
}

// `inner` (relative, no "..") opened beneath the folder `dir`.
int open_beneath(int dir, const fs::path& inner) {
  struct open_how how {};
  how.flags = static_cast<uint64_t>(kReadFlags);
  how.resolve = RESOLVE_BENEATH | RESOLVE_NO_MAGICLINKS;
  long fd = ::syscall(SYS_openat2, dir, inner.c_str(), &how, sizeof how);
  if (fd >= 0) return static_cast<int>(fd);
  if (errno != ENOSYS && errno != EPERM) return -1;
  return open_components_without_links(dir, inner);
}

// The real path of a named path, links followed as far as it exists.
std::optional<fs::path> real_path_of(const fs::path& path) {
  std::error_code ec;
  fs::path real = fs::weakly_canonical(fs::absolute(path, ec), ec);
  if (ec || real.empty()) return std::nullopt;
  return real;
}

}  // namespace

Result<OpenedFile> open_regular_file(const fs::path& path) {
  OwnedFd fd(::open(path.c_str(), kReadFlags));
  if (fd.fd < 0) {
    int error = errno;
    if (error == ENOENT || error == ENOTDIR) return Error{"文件不存在: " + path.string(), ErrorKind::NotFound};
    return Error{errno_error_text(error)};
  }
  ZARVO_TRY_ASSIGN(std::optional<OpenedFile> opened, regular_file_of(fd, path));
  if (!opened) return Error{"不是普通文件: " + path.string()};
  return std::move(*opened);
}

Result<std::optional<OpenedFile>> open_file_beneath(const fs::path& path, const std::vector<fs::path>& folders) {
  std::optional<fs::path> real = real_path_of(path);
  if (!real) return Error{"无法解析路径: " + path.string()};
  for (const fs::path& folder : folders) {
    std::error_code ec;
    fs::path root = fs::canonical(folder, ec);
    if (ec || !lies_within(*real, root)) continue;
    OwnedFd dir(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
    if (dir.fd < 0) continue;
    OwnedFd fd(open_beneath(dir.fd, real->lexically_relative(root)));
    if (fd.fd < 0) {
      int error = errno;
      // A link that leads out, or one swapped in since: nothing of the folder.
      if (error == EXDEV || error == ELOOP || error == ENOENT || error == ENOTDIR) return std::optional<OpenedFile>();
      return Error{errno_error_text(error)};
    }
    ZARVO_TRY_ASSIGN(std::optional<OpenedFile> opened, regular_file_of(fd, *real));
    if (opened && !lies_within(opened->real_path, root)) return std::optional<OpenedFile>();
    return opened;
  }
  return std::optional<OpenedFile>();
}

Result<OpenedFolder> open_folder(const fs::path& path) {
  OwnedFd fd(::open(path.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (fd.fd < 0) return Error{errno_error_text(errno)};
  std::optional<fs::path> real = descriptor_path(fd.fd);
  if (!real) return Error{"无法解析路径: " + path.string()};
  return OpenedFolder{std::move(fd), path, std::move(*real)};
}

Result<OpenedFolder> open_named_folder(const fs::path& path) {
  const std::string shown = "文件夹「" + path.string() + "」";
  if (path.empty()) return Error{"文件夹路径为空", ErrorKind::InvalidInput};
  std::error_code ec;
  const fs::path real = fs::canonical(fs::absolute(path, ec), ec);
  if (ec) {
    if (ec == std::errc::no_such_file_or_directory) return Error{shown + "不存在", ErrorKind::NotFound};
    if (ec == std::errc::not_a_directory) return Error{shown + "不是文件夹", ErrorKind::InvalidInput};
    return Error{shown + "无法解析: " + io_error_text(ec)};
  }
  auto opened = open_real_folder(real);
  if (!opened.ok()) {
    if (opened.error_kind() == ErrorKind::NotFound) return Error{shown + "不存在", ErrorKind::NotFound};
    if (opened.error_kind() == ErrorKind::InvalidInput) return Error{shown + "不是文件夹", ErrorKind::InvalidInput};
    if (opened.error_kind() == ErrorKind::Refused)
      return Error{shown + "在打开时路径上的文件夹被换成了链接，未使用", ErrorKind::Refused};
    return Error{shown + "无法打开: " + opened.error()};
  }
  return OpenedFolder{std::move(*opened), path, real};
}

namespace {

// Why the folder `path` is not used: the link `link` in the workspace (open
// at `fd`) lies on its way. Says where the link leads, and names the path
// once when the link is the folder itself.
std::string workspace_link_text(const fs::path& path, const fs::path& link, int fd) {
  std::string target(4096, '\0');
  const ssize_t got = ::readlinkat(fd, "", target.data(), target.size());
  std::string leads;
  if (got > 0 && static_cast<size_t>(got) < target.size()) {
    target.resize(static_cast<size_t>(got));
    fs::path to(target);
    if (to.is_relative()) to = link.parent_path() / to;
    leads = to.lexically_normal().string();
  }
  const std::string named = path.string();
  fs::path normal = fs::absolute(path).lexically_normal();
  if (!normal.has_filename() && normal.has_parent_path()) normal = normal.parent_path();
  if (normal == link) {
    if (leads.empty()) return "文件夹「" + named + "」是工作区中的链接，未使用：请直接选择它指向的文件夹";
    return "文件夹「" + named + "」是工作区中的链接，未使用：请直接选择它指向的文件夹「" + leads + "」";
  }
  const std::string via =
      "工作区中的链接「" + link.string() + "」" + (leads.empty() ? "" : "（它指向「" + leads + "」）");
  return "文件夹「" + named + "」的路径经过" + via + "，未使用：请直接选择不经过这个链接的路径";
}

}  // namespace

Result<OpenedFolder> open_caller_named_folder(AppState& state, const fs::path& path,
                                              const std::vector<fs::path>& extra) {
  const std::string shown = "文件夹「" + path.string() + "」";
  if (path.empty()) return Error{"文件夹路径为空", ErrorKind::InvalidInput};
  std::error_code ec;
  const fs::path absolute = fs::absolute(path, ec);
  if (ec) return Error{shown + "无法解析: " + io_error_text(ec)};
  const Error not_folder{shown + "不是文件夹", ErrorKind::InvalidInput};
  // A link where the agent's commands write may have been put there (or
  // exchanged for a folder) a moment ago: it leads nowhere.
  const WalkLinkRule refuse_in_workspace = [&](const fs::path& folder, const fs::path& link,
                                               int link_fd) -> std::optional<Error> {
    if (!real_path_in_workspace(state, folder)) return std::nullopt;
    return Error{workspace_link_text(path, link, link_fd), ErrorKind::Refused};
  };
  ZARVO_TRY_ASSIGN(WalkedPath walked,
                   walk_named_path(absolute, {shown, Error{shown + "不存在", ErrorKind::NotFound}, not_folder},
                                   refuse_in_workspace));
  if (!S_ISDIR(walked.info.st_mode)) return not_folder;
  fs::path real = std::move(walked.real);
  OwnedFd folder(::openat(walked.at.fd, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (folder.fd < 0) return Error{shown + "无法打开: " + errno_error_text(errno)};
  // A folder on the way moved meanwhile ("..", taken from where it lay then):
  // what was opened is not where the path led.
  if (descriptor_path(folder.fd) != real)
    return Error{shown + "在打开时路径上的文件夹被移动，未使用", ErrorKind::Refused};
  OpenedFolder opened{std::move(folder), path, std::move(real)};
  // What was opened is judged, by where it lay when opened.
  if (serving_outside_caller()) ZARVO_TRY_STATUS(outside_caller_folder_of(state, path, opened.real_path, extra));
  return opened;
}

namespace {

// One opening of `inner` beneath the folder: the file, none (`link_met` says
// whether a link that leads out or by a full path stopped it), or an error.
Result<std::optional<OpenedFile>> opened_beneath(const OpenedFolder& folder, const fs::path& inner, bool& link_met) {
  link_met = false;
  OwnedFd fd(open_beneath(folder.folder.fd, inner));
  if (fd.fd < 0) {
    int error = errno;
    link_met = error == EXDEV || error == ELOOP;
    if (link_met || error == ENOENT || error == ENOTDIR) return std::optional<OpenedFile>();
    return Error{errno_error_text(error)};
  }
  ZARVO_TRY_ASSIGN(std::optional<OpenedFile> opened, regular_file_of(fd, folder.real_path / inner));
  if (opened && !lies_within(opened->real_path, folder.real_path)) return std::optional<OpenedFile>();
  return opened;
}

fs::path without_trailing_separator(fs::path path) {
  path = path.lexically_normal();
  if (!path.has_filename() && path.has_parent_path() && path != path.root_path()) path = path.parent_path();
  return path;
}

}  // namespace

Result<std::optional<OpenedFile>> open_file_beneath(const fs::path& path, const OpenedFolder& folder) {
  const fs::path normal = without_trailing_separator(path);
  const fs::path named = without_trailing_separator(folder.named);
  std::optional<fs::path> first;
  bool link_met = false;
  if (lies_within(normal, named)) {
    first = normal.lexically_relative(named);
    ZARVO_TRY_ASSIGN(std::optional<OpenedFile> opened, opened_beneath(folder, *first, link_met));
    if (opened || !link_met) return opened;
  }
  // A link inside that names its target by the full path: the real path
  // below the folder's real path, opened beneath the folder again.
  std::optional<fs::path> real = real_path_of(path);
  if (!real || !lies_within(*real, folder.real_path)) return std::optional<OpenedFile>();
  fs::path inner = real->lexically_relative(folder.real_path);
  if (first && inner == *first) return std::optional<OpenedFile>();
  return opened_beneath(folder, inner, link_met);
}

Result<std::optional<OpenedFile>> open_real_path(const fs::path& real) {
  if (!real.is_absolute()) return std::optional<OpenedFile>();
  struct open_how how {};
  how.flags = static_cast<uint64_t>(kReadFlags);
  how.resolve = RESOLVE_NO_SYMLINKS | RESOLVE_NO_MAGICLINKS;
  long opened = ::syscall(SYS_openat2, AT_FDCWD, real.c_str(), &how, sizeof how);
  if (opened < 0 && (errno == ENOSYS || errno == EPERM)) {
    OwnedFd root(::open("/", O_PATH | O_DIRECTORY | O_CLOEXEC));
    opened = root.fd < 0 ? -1 : open_components_without_links(root.fd, real.lexically_relative("/"));
  }
  OwnedFd fd(static_cast<int>(opened));
  if (fd.fd < 0) {
    int error = errno;
    if (error == ELOOP || error == EXDEV || error == ENOENT || error == ENOTDIR) return std::optional<OpenedFile>();
    return Error{errno_error_text(error)};
  }
  return regular_file_of(fd, real);
}

Result<OpenedFile> open_outside_caller_file(AppState& state, const fs::path& path, const std::vector<fs::path>& extra) {
  const std::string shown = "路径「" + path.string() + "」";
  if (path.empty()) return Error{"路径为空，未使用", ErrorKind::Refused};
  std::optional<fs::path> real = real_path_of(path);
  if (!real) return Error{shown + "无法解析，未使用", ErrorKind::Refused};
  ZARVO_TRY_ASSIGN(fs::path folder, outside_caller_folder_of(state, path, *real, extra));
  ZARVO_TRY_ASSIGN(std::optional<OpenedFile> opened, open_file_beneath(*real, {folder}));
  if (!opened) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(*real, ec))) return Error{shown + "不存在", ErrorKind::NotFound};
    return Error{shown + "不是工作区中的普通文件，外部调用不能使用", ErrorKind::Refused};
  }
  // What was opened is judged again: its own path, not the name's.
  ZARVO_TRY_STATUS(outside_caller_folder_of(state, path, opened->real_path, extra));
  return std::move(*opened);
}

OutsideCallerFiles::OutsideCallerFiles(AppState& state) : previous_(t_outside_caller) { t_outside_caller = &state; }

OutsideCallerFiles::~OutsideCallerFiles() { t_outside_caller = previous_; }

bool serving_outside_caller() { return t_outside_caller != nullptr; }

Result<OpenedFile> open_caller_named_file(AppState& state, const fs::path& path, const std::vector<fs::path>& extra) {
  if (AppState* outside = t_outside_caller) return open_outside_caller_file(*outside, path, extra);
  return open_window_picked_file(state, path);
}

Result<OpenedFile> open_caller_named_file(const fs::path& path, const std::vector<fs::path>& extra) {
  if (AppState* outside = t_outside_caller) return open_outside_caller_file(*outside, path, extra);
  if (AppState* window = t_window_caller) return open_window_picked_file(*window, path);
  return open_regular_file(path);
}

WindowCallerFiles::WindowCallerFiles(AppState& state) : previous_(t_window_caller) { t_window_caller = &state; }

WindowCallerFiles::~WindowCallerFiles() { t_window_caller = previous_; }

namespace {

// The name another process opens this process's descriptor `fd` by.
fs::path descriptor_name(int fd) { return fs::path("/proc") / std::to_string(::getpid()) / "fd" / std::to_string(fd); }

}  // namespace

fs::path opened_file_name(const OpenedFile& opened) { return descriptor_name(opened.file.fd); }

Result<ChildOutputFile> ChildOutputFile::create(const fs::path& target) {
  ChildOutputFile out;
  out.target_ = target;
  out.temp_ = temporary_path_beside(target);
  out.file_ = OwnedFd(::open(out.temp_.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644));
  if (out.file_.fd < 0) {
    out.temp_.clear();
    return Error{errno_error_text(errno) + ": " + target.string()};
  }
  return out;
}

ChildOutputFile::ChildOutputFile(ChildOutputFile&& other) noexcept
    : file_(std::move(other.file_)), temp_(std::move(other.temp_)), target_(std::move(other.target_)) {
  other.temp_.clear();
}

ChildOutputFile::~ChildOutputFile() {
  if (!temp_.empty()) ::unlink(temp_.c_str());
}

fs::path ChildOutputFile::name() const { return descriptor_name(file_.fd); }

uint64_t ChildOutputFile::size() const {
  struct stat info {};
  return ::fstat(file_.fd, &info) == 0 && info.st_size > 0 ? static_cast<uint64_t>(info.st_size) : 0;
}

Status ChildOutputFile::place() {
  if (temp_.empty()) return Error{"output already placed: " + target_.string()};
  if (::rename(temp_.c_str(), target_.c_str()) != 0) return Error{errno_error_text(errno) + ": " + target_.string()};
  temp_.clear();
  return {};
}

Result<std::string> read_opened_file(const OpenedFile& opened, uint64_t limit) {
  if (opened.size > limit)
    return Error{"文件超过 " + std::to_string(limit) + " 字节: " + opened.real_path.string(), ErrorKind::InvalidInput};
  std::string bytes(static_cast<size_t>(opened.size) + 1, '\0');
  size_t got = 0;
  for (;;) {
    if (got == bytes.size()) {
      if (bytes.size() > limit) break;
      bytes.resize(std::min<uint64_t>(bytes.size() * 2, limit + 1));
    }
    ssize_t n = ::pread(opened.file.fd, bytes.data() + got, bytes.size() - got, static_cast<off_t>(got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return Error{errno_error_text(errno)};
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  // A file that grew past the limit since it was opened.
  if (got > limit)
    return Error{"文件超过 " + std::to_string(limit) + " 字节: " + opened.real_path.string(), ErrorKind::InvalidInput};
  bytes.resize(got);
  return bytes;
}

Status copy_opened_file(const OpenedFile& opened, const HeldFolder& dir, const fs::path& name) {
  return copy_descriptor_into_folder(opened.file.fd, dir, name);
}

Status copy_opened_into(const OpenedFile& opened, int to) {
  char buffer[1 << 16];
  for (off_t at = 0;;) {
    ssize_t got = ::pread(opened.file.fd, buffer, sizeof buffer, at);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Error{errno_error_text(errno)};
    if (got == 0) return ok_status();
    ZARVO_TRY_STATUS(write_all_to_fd(to, std::string_view(buffer, static_cast<size_t>(got))));
    at += got;
  }
}

}  // namespace zarvo
