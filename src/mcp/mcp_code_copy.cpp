// Copying a server's folders through descriptors: every folder is opened
// beneath the one that listed it and every file without following a link,
// so a name swapped for a link during the walk leads nowhere outside.
#include "mcp/mcp_code_copy.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <set>

#include "core/paths.h"
#include "helpers/file_hash.h"
#include "helpers/owned_fd.h"
#include "helpers/process_start.h"
#include "helpers/time_ids.h"

namespace zarvo {

namespace {

namespace fs = std::filesystem;

constexpr int kDepthLimit = 32;

fs::path copies_dir() { return app_data_dir() / "mcp-code"; }

std::string server_part(const std::string& server_id) { return sha256_text_hex(server_id).substr(0, 32); }

struct Walk {
  size_t entries = 0;
  uint64_t bytes = 0;
  // Past the bound nothing more is copied: the rest is only counted, so
  // the refusal says how large the folders are.
  bool past_bound = false;
  bool too_deep = false;
  bool count_cut = false;  // past kCountedEntries: at least that many
  std::string failed;      // the path that could not be copied
};

// Past the bound the entries are counted up to ten times the bound; beyond,
// the refusal says "more than".
constexpr size_t kCountedEntries = kMcpCodeCopyEntryLimit * 10;

// A real path opened folder by folder from the root, no link followed.
OwnedFd open_real_folder(const fs::path& real) {
  OwnedFd at(::open("/", O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  for (const fs::path& piece : real.relative_path()) {
    if (at.fd < 0) break;
    at = OwnedFd(::openat(at.fd, piece.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
  }
  return at;
}

// Copies the open file of `size` bytes; false when it fails or the bytes
// pass the bound (then the file counts whole).
bool copy_file_contents(int from, uint64_t size, const fs::path& to, mode_t mode, Walk& walk) {
  const uint64_t before = walk.bytes;
  if (before + size > kMcpCodeCopyByteLimit) {
    walk.bytes += size;
    walk.past_bound = true;
    return false;
  }
  OwnedFd out(::open(to.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode));
  if (out.fd < 0) return false;
  char buffer[64 * 1024];
  while (true) {
    const ssize_t got = ::read(from, buffer, sizeof buffer);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return false;
    if (got == 0) return true;
    walk.bytes += static_cast<uint64_t>(got);
    if (walk.bytes > kMcpCodeCopyByteLimit) {  // grown while it was copied
      walk.bytes = std::max(walk.bytes, before + size);
      walk.past_bound = true;
      return false;
    }
    for (ssize_t done = 0; done < got;) {
      const ssize_t put = ::write(out.fd, buffer + done, static_cast<size_t>(got - done));
      if (put < 0 && errno == EINTR) continue;
      if (put <= 0) return false;
      done += put;
    }
  }
}

// Copies the folder open at `from` into the new folder `to`; past the bound
// it only counts what it holds. False when the copy failed or passed the
// bound.
bool copy_folder(int from, const fs::path& to, const fs::path& shown, int depth, Walk& walk) {
  if (depth > kDepthLimit) {
    walk.past_bound = walk.too_deep = true;
    return false;
  }
  const int listed = ::dup(from);
  if (listed < 0) return false;
  DIR* dir = ::fdopendir(listed);
  if (!dir) {
    ::close(listed);
    return false;
  }
  bool ok = true;
  while (ok) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (!entry) {
      ok = errno == 0;
      break;
    }
    const std::string name = entry->d_name;
    if (name == "." || name == "..") continue;
    if (walk.entries == kCountedEntries) {
      walk.count_cut = true;
      break;
    }
    if (++walk.entries > kMcpCodeCopyEntryLimit) walk.past_bound = true;
    struct stat st {};
    if (::fstatat(from, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone meanwhile
    const fs::path target = to / name;
    if (S_ISDIR(st.st_mode)) {
      // The space's own data and Python's caches are no code of the server's.
      if (name == ".zarvo" || name == "__pycache__") continue;
      OwnedFd inner(::openat(from, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
      if (inner.fd < 0) continue;
      if (!walk.past_bound && ::mkdir(target.c_str(), 0700) != 0) ok = false;
      else ok = copy_folder(inner.fd, target, shown / name, depth + 1, walk);
    } else if (S_ISREG(st.st_mode)) {
      if (walk.past_bound) {
        walk.bytes += static_cast<uint64_t>(st.st_size);
        continue;
      }
      OwnedFd file(::openat(from, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
      struct stat opened {};
      if (file.fd < 0 || ::fstat(file.fd, &opened) != 0 || !S_ISREG(opened.st_mode)) continue;
      ok = copy_file_contents(file.fd, static_cast<uint64_t>(opened.st_size), target,
                              (opened.st_mode & 0100) ? 0700 : 0600, walk);
    } else if (S_ISLNK(st.st_mode) && !walk.past_bound) {
      std::string link(4096, '\0');
      const ssize_t length = ::readlinkat(from, name.c_str(), link.data(), link.size());
      if (length <= 0 || static_cast<size_t>(length) >= link.size()) continue;
      link.resize(static_cast<size_t>(length));
      ok = ::symlink(link.c_str(), target.c_str()) == 0;
    }
    // Pipes, sockets and devices are no code: left out. Past the bound the
    // walk goes on counting, unless it went too deep.
    if (!ok && walk.past_bound && !walk.too_deep) ok = true;
    if (!ok && !walk.past_bound && walk.failed.empty()) walk.failed = (shown / name).string();
  }
  ::closedir(dir);
  return ok && !walk.past_bound;
}

// "1,234,567"
std::string grouped(uint64_t n) {
  std::string digits = std::to_string(n), out;
  for (size_t i = 0; i < digits.size(); ++i) {
    if (i && (digits.size() - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

std::string megabytes(uint64_t bytes) { return grouped((bytes + (1u << 20) - 1) >> 20) + " MB"; }

// Why the folders were not copied, with what they hold.
std::string too_large_text(const std::string& server_name, const Walk& walk) {
  std::string found;
  if (walk.too_deep) found = "文件夹嵌套超过 " + std::to_string(kDepthLimit) + " 层";
  else if (walk.count_cut) found = "超过 " + grouped(walk.entries) + " 个文件和文件夹";
  else found = "共 " + grouped(walk.entries) + " 个文件和文件夹、" + megabytes(walk.bytes);
  return "MCP 服务器 `" + server_name + "` 的代码文件夹太大（" + found + "，应用最多复制 " +
         grouped(kMcpCodeCopyEntryLimit) + " 个文件和文件夹、" + megabytes(kMcpCodeCopyByteLimit) +
         "），应用无法为它保存一份只读副本，所以不能让它联网；不联网时它照常可以使用";
}

std::string next_copy_name() {
  static std::atomic<uint64_t> counter{0};
  return "c" + std::to_string(now_millis()) + "-" + std::to_string(::getpid()) + "-" + std::to_string(++counter);
}

}  // namespace

Result<McpCodeCopy> take_mcp_code_copy(const std::string& server_id, const std::string& server_name,
                                       const std::vector<std::string>& places) {
  McpCodeCopy copy;
  copy.name = next_copy_name();
  const fs::path root = copies_dir() / server_part(server_id) / copy.name;
  ZARVO_TRY_STATUS(create_private_dirs(root));
  Walk walk;
  bool ok = true;
  for (size_t i = 0; i < places.size(); ++i) {
    // Past the bound the other folders are counted too.
    const bool counting = walk.past_bound && !walk.too_deep && !walk.count_cut;
    if (!ok && !counting) break;
    const fs::path to = root / std::to_string(i);
    OwnedFd from = open_real_folder(places[i]);
    if (counting) {
      if (from.fd >= 0) (void)copy_folder(from.fd, to, places[i], 0, walk);
      continue;
    }
    if (from.fd < 0 || ::mkdir(to.c_str(), 0700) != 0) {
      walk.failed = places[i];
      ok = false;
      break;
    }
    ok = copy_folder(from.fd, to, places[i], 0, walk);
    if (!ok && !walk.past_bound && walk.failed.empty()) walk.failed = places[i];
    copy.folders.emplace_back(to.string(), places[i]);
  }
  if (ok) return copy;
  std::error_code ec;
  fs::remove_all(root, ec);
  if (walk.past_bound) return make_error(too_large_text(server_name, walk));
  return make_error("MCP 服务器 `" + server_name + "` 的代码无法复制（" + walk.failed +
                    "），所以不能让它联网；不联网时它照常可以使用");
}

std::optional<McpCodeCopy> find_mcp_code_copy(const std::string& server_id, const std::string& name,
                                              const std::vector<std::string>& places) {
  if (name.empty() || name.find('/') != std::string::npos || name.starts_with(".")) return std::nullopt;
  const fs::path root = copies_dir() / server_part(server_id) / name;
  McpCodeCopy copy;
  copy.name = name;
  for (size_t i = 0; i < places.size(); ++i) {
    const fs::path folder = root / std::to_string(i);
    std::error_code ec;
    if (!fs::is_directory(fs::symlink_status(folder, ec))) return std::nullopt;
    copy.folders.emplace_back(folder.string(), places[i]);
  }
  std::error_code ec;
  if (!fs::is_directory(fs::symlink_status(root, ec))) return std::nullopt;
  return copy;
}

void drop_mcp_code_copies(const std::string& server_id, const std::vector<std::string>& keep) {
  const fs::path dir = copies_dir() / server_part(server_id);
  std::error_code ec;
  std::vector<fs::path> leaving;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec))
    if (std::find(keep.begin(), keep.end(), it->path().filename().string()) == keep.end())
      leaving.push_back(it->path());
  for (const fs::path& path : leaving) fs::remove_all(path, ec);
  if (keep.empty()) fs::remove(dir, ec);
}

namespace {

struct CopyMaker {
  int64_t made_ms = 0;
  pid_t pid = 0;
};

// "c<ms>-<pid>-<n>": when and by which process the copy was begun.
std::optional<CopyMaker> copy_maker(const std::string& name) {
  if (name.size() < 2 || name[0] != 'c') return std::nullopt;
  std::vector<uint64_t> numbers;
  uint64_t value = 0;
  bool digits = false;
  for (size_t i = 1; i <= name.size(); ++i) {
    if (i == name.size() || name[i] == '-') {
      if (!digits) return std::nullopt;
      numbers.push_back(value);
      value = 0;
      digits = false;
      continue;
    }
    if (name[i] < '0' || name[i] > '9' || value > (UINT64_MAX - 9) / 10) return std::nullopt;
    value = value * 10 + static_cast<uint64_t>(name[i] - '0');
    digits = true;
  }
  if (numbers.size() != 3 || numbers[0] > static_cast<uint64_t>(INT64_MAX) || numbers[1] == 0 ||
      numbers[1] > static_cast<uint64_t>(INT32_MAX))
    return std::nullopt;
  return CopyMaker{static_cast<int64_t>(numbers[0]), static_cast<pid_t>(numbers[1])};
}

// Whether a process still makes or runs from the copy: this one, begun
// since it started, or another that lives.
bool copy_in_use(const CopyMaker& maker, int64_t started_ms) {
  if (maker.pid == ::getpid()) return maker.made_ms >= started_ms;
  return ::kill(maker.pid, 0) == 0 || errno != ESRCH;
}

}  // namespace

size_t remove_stale_mcp_code_copies(const std::vector<std::pair<std::string, std::string>>& named) {
  std::set<std::pair<std::string, std::string>> kept;
  for (const auto& [server_id, name] : named) kept.emplace(server_part(server_id), name);
  const int64_t started_ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(process_start_time().time_since_epoch()).count();
  size_t removed = 0;
  std::error_code ec;
  std::vector<fs::path> servers;
  for (fs::directory_iterator it(copies_dir(), ec), end; !ec && it != end; it.increment(ec))
    servers.push_back(it->path());
  for (const fs::path& server : servers) {
    std::vector<fs::path> leaving;
    std::error_code listed;
    for (fs::directory_iterator it(server, listed), end; !listed && it != end; it.increment(listed)) {
      const std::string name = it->path().filename().string();
      const std::optional<CopyMaker> maker = copy_maker(name);
      if (!maker || kept.count({server.filename().string(), name}) || copy_in_use(*maker, started_ms)) continue;
      leaving.push_back(it->path());
    }
    for (const fs::path& path : leaving) {
      std::error_code gone;
      if (fs::remove_all(path, gone) > 0 && !gone) ++removed;
    }
    std::error_code empty;
    if (fs::is_empty(server, empty) && !empty) fs::remove(server, empty);
  }
  return removed;
}

void retain_mcp_code_copies(const std::vector<std::string>& server_ids) {
  std::vector<std::string> kept;
  for (const std::string& id : server_ids) kept.push_back(server_part(id));
  std::error_code ec;
  std::vector<fs::path> leaving;
  for (fs::directory_iterator it(copies_dir(), ec), end; !ec && it != end; it.increment(ec))
    if (std::find(kept.begin(), kept.end(), it->path().filename().string()) == kept.end())
      leaving.push_back(it->path());
  for (const fs::path& path : leaving) fs::remove_all(path, ec);
}

}  // namespace zarvo
