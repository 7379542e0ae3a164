// Hashing a source file in 16 KiB reads.
#include "knowledge_index/source_fingerprint.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <time.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <string>
#include <unordered_map>
#include <limits>

#include "core/paths.h"
#include "helpers/owned_fd.h"
#include "helpers/siphash13.h"

namespace zarvo {
namespace {

constexpr size_t kReadChunk = 16 * 1024;

int64_t mtime_millis(const struct stat& st) {
  const int64_t seconds = st.st_mtim.tv_sec;
  if (seconds < 0) return 0;
  constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
  if (seconds > kMax / 1000) return kMax;
  return seconds * 1000 + st.st_mtim.tv_nsec / 1000000;
}

int64_t nanos(const struct timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec; }

// What a hashed file was when its hash was taken.
struct RememberedFile {
  uint64_t device = 0, inode = 0;
  int64_t size = 0, modified_ns = 0, changed_ns = 0;
  SourceFingerprint fingerprint;
};

// At most this many files are remembered; past it the memory starts again.
constexpr size_t kRememberedFiles = 1'000'000;
constexpr int64_t kSettledNs = 2'000'000'000;

struct RememberedFiles {
  std::mutex lock;
  std::unordered_map<std::string, RememberedFile> by_path;
};

RememberedFiles& remembered_files() {
  static auto* files = new RememberedFiles;
  return *files;
}

RememberedFile remembered_of(const struct stat& st) {
  return RememberedFile{static_cast<uint64_t>(st.st_dev),
                        static_cast<uint64_t>(st.st_ino),
                        static_cast<int64_t>(st.st_size),
                        nanos(st.st_mtim),
                        nanos(st.st_ctim),
                        {}};
}

// The file's status as remembered files keep it.
std::optional<RememberedFile> stated(const std::filesystem::path& path, int& error) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) {
    error = errno;
    return std::nullopt;
  }
  return remembered_of(st);
}

// The file's size and time from `st`, and the hash of the descriptor's bytes:
// from the file's start with `from_start` (whatever the descriptor's offset),
// else read on from where it stands (a named pipe has no start).
Result<SourceFingerprint> descriptor_fingerprint(int fd, const struct stat& st, bool from_start) {
  SourceFingerprint out;
  out.size_bytes = st.st_size < 0 ? 0 : static_cast<int64_t>(st.st_size);
  out.mtime_ms = mtime_millis(st);
  SipHash13 hash;
  std::string buffer(kReadChunk, '\0');
  for (off_t at = 0;;) {
    const ssize_t got =
        from_start ? ::pread(fd, buffer.data(), buffer.size(), at) : ::read(fd, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return make_error(errno_error_text(errno));
    }
    if (got == 0) break;
    hash.write(std::string_view(buffer.data(), static_cast<size_t>(got)));
    at += got;
  }
  out.content_hash = hash.finish_hex();
  return out;
}

// Remembers what was hashed when the file had settled before and is still
// what was stated.
void remember(const std::filesystem::path& path, const RememberedFile& now, const SourceFingerprint& fingerprint,
              int64_t hashed_at_ns) {
  if (std::max(now.modified_ns, now.changed_ns) + kSettledNs >= hashed_at_ns || fingerprint.size_bytes != now.size)
    return;
  RememberedFile entry = now;
  entry.fingerprint = fingerprint;
  RememberedFiles& files = remembered_files();
  std::lock_guard hold(files.lock);
  if (files.by_path.size() >= kRememberedFiles) files.by_path.clear();
  files.by_path.insert_or_assign(path.string(), std::move(entry));
}

int64_t now_ns() {
  struct timespec clock {};
  ::clock_gettime(CLOCK_REALTIME, &clock);
  return nanos(clock);
}

// The remembered fingerprint of a file still in this state; a remembered
// one of another state is forgotten.
std::optional<SourceFingerprint> remembered_as(const std::filesystem::path& path, const RememberedFile& now) {
  RememberedFiles& files = remembered_files();
  std::lock_guard hold(files.lock);
  auto found = files.by_path.find(path.string());
  if (found == files.by_path.end()) return std::nullopt;
  const RememberedFile& then = found->second;
  if (then.device == now.device && then.inode == now.inode && then.size == now.size &&
      then.modified_ns == now.modified_ns && then.changed_ns == now.changed_ns)
    return then.fingerprint;
  files.by_path.erase(found);
  return std::nullopt;
}

}  // namespace

std::optional<SourceFingerprint> fingerprint_if_remembered(const std::filesystem::path& path) {
  int error = 0;
  std::optional<RememberedFile> now = stated(path, error);
  if (!now) return std::nullopt;
  return remembered_as(path, *now);
}

Result<SourceFingerprint> remembered_file_fingerprint(const std::filesystem::path& path) {
  int error = 0;
  std::optional<RememberedFile> stat_now = stated(path, error);
  if (!stat_now) return make_error(errno_error_text(error));
  const RememberedFile& now = *stat_now;
  if (auto remembered = remembered_as(path, now)) return *remembered;
  const int64_t hashed_at = now_ns();
  ZARVO_TRY_ASSIGN(SourceFingerprint fingerprint, file_fingerprint(path));
  remember(path, now, fingerprint, hashed_at);
  return fingerprint;
}

Result<SourceFingerprint> remembered_opened_fingerprint(const std::filesystem::path& path, int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return make_error(errno_error_text(errno));
  const RememberedFile now = remembered_of(st);
  if (auto remembered = remembered_as(path, now)) return *remembered;
  const int64_t hashed_at = now_ns();
  ZARVO_TRY_ASSIGN(SourceFingerprint fingerprint, descriptor_fingerprint(fd, st, true));
  remember(path, now, fingerprint, hashed_at);
  return fingerprint;
}

Result<SourceFingerprint> file_fingerprint(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return make_error(errno_error_text(errno));
  // Non-blocking, so a named pipe answers at once instead of holding the walk.
  OwnedFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.fd < 0) return make_error(errno_error_text(errno));
  return descriptor_fingerprint(fd.fd, st, false);
}

}  // namespace zarvo
