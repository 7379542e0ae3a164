// The curl working folder and config file.
#include "http_utils/curl_command.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "core/atomic_file.h"
#include "core/paths.h"
#include "helpers/text_basics.h"

namespace zarvo {

namespace {

// A curl config string in double quotes: backslash and quote escaped.
std::string config_quoted(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '\\' || c == '"') out.push_back('\\');
    out.push_back(c);
  }
  out.push_back('"');
  return out;
}

bool has_line_break(std::string_view text) {
  return text.find_first_of(std::string_view("\r\n\0", 3)) != std::string_view::npos;
}

// The folders of running requests, in a fixed table that the fatal-signal
// path can read without allocating or locking. A folder whose path does not
// fit, or that finds the table full, is left to the next start's sweep.
constexpr size_t kLiveDirSlots = 256;
constexpr size_t kLiveDirPathBytes = 512;
enum SlotState : int { kSlotFree = 0, kSlotFilling = 1, kSlotLive = 2 };
struct LiveDirSlot {
  std::atomic<int> state{kSlotFree};
  char path[kLiveDirPathBytes];
};
LiveDirSlot g_live_dirs[kLiveDirSlots];
// Set once the live folders are removed: the process is ending, and no new
// folder may appear behind the removal.
std::atomic<bool> g_closing{false};

int claim_live_dir_slot(const std::string& path) {
  if (path.size() >= kLiveDirPathBytes) return -1;
  for (size_t i = 0; i < kLiveDirSlots; ++i) {
    int expected = kSlotFree;
    if (!g_live_dirs[i].state.compare_exchange_strong(expected, kSlotFilling, std::memory_order_acquire)) continue;
    std::memcpy(g_live_dirs[i].path, path.c_str(), path.size() + 1);
    g_live_dirs[i].state.store(kSlotLive);
    return static_cast<int>(i);
  }
  return -1;
}

// `dir` + "/" + `name` into `out` (kLiveDirPathBytes + 64 bytes), or false.
bool join_into(char* out, size_t size, const char* dir, const char* name) {
  size_t dir_len = std::strlen(dir), name_len = std::strlen(name);
  if (dir_len + 1 + name_len + 1 > size) return false;
  std::memcpy(out, dir, dir_len);
  out[dir_len] = '/';
  std::memcpy(out + dir_len + 1, name, name_len + 1);
  return true;
}

// The process id in a working folder's name, after its prefix; 0 for a name
// that is not one.
pid_t work_dir_owner(std::string_view name) {
  for (std::string_view prefix : kCurlWorkDirPrefixes) {
    if (name.substr(0, prefix.size()) != prefix) continue;
    std::string_view rest = name.substr(prefix.size());
    size_t digits = 0;
    long long pid = 0;
    while (digits < rest.size() && digits < 10 && rest[digits] >= '0' && rest[digits] <= '9')
      pid = pid * 10 + (rest[digits++] - '0');
    if (digits == 0 || digits >= rest.size() || rest[digits] != '-' || pid <= 0 || pid > INT32_MAX) return 0;
    return static_cast<pid_t>(pid);
  }
  return 0;
}

}  // namespace

Result<CurlWorkDir> CurlWorkDir::create(std::string_view prefix) {
  auto nanos =
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  if (nanos < 0) nanos = 0;
  std::error_code ec;
  std::filesystem::path tmp = std::filesystem::temp_directory_path(ec);
  if (ec) return Error{io_error_text(ec)};
  std::filesystem::create_directories(tmp, ec);
  if (ec) return Error{io_error_text(ec)};
  // The random suffix keeps two attempts of one nanosecond apart.
  std::string pattern =
      (tmp / (std::string(prefix) + std::to_string(::getpid()) + "-" + std::to_string(nanos) + "-XXXXXX")).string();
  if (!::mkdtemp(pattern.data())) return Error{errno_error_text(errno)};
  // Listed before the closing flag is read, while the removal sets the flag
  // before it reads the list: one of the two always sees the other.
  CurlWorkDir dir(std::filesystem::path(pattern), claim_live_dir_slot(pattern));
  if (g_closing.load()) return Error{"the application is ending; no new request is sent"};
  return dir;
}

CurlWorkDir::~CurlWorkDir() {
  if (path_.empty()) return;
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
  if (slot_ >= 0) g_live_dirs[slot_].state.store(kSlotFree, std::memory_order_release);
}

void remove_live_curl_work_dirs() noexcept {
  g_closing.store(true);
  char gone[kLiveDirPathBytes + 16], file[kLiveDirPathBytes + 64];
  for (LiveDirSlot& slot : g_live_dirs) {
    if (slot.state.load() != kSlotLive) continue;
    // Renamed first, so a config written a moment later fails for want of
    // its folder instead of landing after the removal.
    size_t len = ::strnlen(slot.path, kLiveDirPathBytes);
    std::memcpy(gone, slot.path, len);
    std::memcpy(gone + len, ".gone", sizeof ".gone");
    if (::rename(slot.path, gone) != 0) continue;
    for (const char* name : {kCurlConfigFileName, kCurlResponseHeadersFileName})
      if (join_into(file, sizeof file, gone, name)) ::unlink(file);
    ::rmdir(gone);
  }
}

size_t remove_stale_curl_work_dirs() {
  std::error_code ec;
  std::filesystem::path tmp = std::filesystem::temp_directory_path(ec);
  if (ec) return 0;
  std::filesystem::directory_iterator it(tmp, ec), end;
  size_t removed = 0;
  for (; !ec && it != end; it.increment(ec)) {
    pid_t owner = work_dir_owner(it->path().filename().native());
    if (owner == 0 || owner == ::getpid()) continue;
    struct stat info {};
    if (::lstat(it->path().c_str(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != ::geteuid()) continue;
    // A running process (this user's or not) still owns its folder.
    if (::kill(owner, 0) == 0 || errno != ESRCH) continue;
    std::error_code remove_ec;
    if (std::filesystem::remove_all(it->path(), remove_ec) > 0 && !remove_ec) ++removed;
  }
  return removed;
}

Result<std::filesystem::path> write_curl_request_config(const std::filesystem::path& dir, const std::string& url,
                                                        const std::vector<std::string>& header_lines) {
  if (has_line_break(url)) return Error{"invalid request url: line breaks are not allowed"};
  std::string text = "url = " + config_quoted(url) + "\n";
  for (const auto& line : header_lines) {
    if (has_line_break(line)) return Error{"invalid request header: line breaks are not allowed"};
    text += "header = " + config_quoted(line) + "\n";
  }
  std::filesystem::path path = dir / kCurlConfigFileName;
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
  if (fd < 0) return Error{errno_error_text(errno)};
  if (auto written = write_all_to_fd(fd, text); !written.ok()) {
    ::close(fd);
    return std::move(written).take_error();
  }
  if (::close(fd) != 0) return Error{errno_error_text(errno)};
  return path;
}

std::optional<std::string> usable_bearer_key(const std::optional<std::string>& key) {
  if (!key || is_blank(*key)) return std::nullopt;
  return trim_text(*key);
}

}  // namespace zarvo
