// Hashing a source file in 16 KiB reads.
#include "knowledge_index/source_fingerprint.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

#include "core/paths.h"
#include "helpers/owned_fd.h"
#include "host_impl/siphash13.h"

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

}  // namespace

Result<SourceFingerprint> file_fingerprint(const std::filesystem::path& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return make_error(errno_error_text(errno));
  SourceFingerprint out;
  out.size_bytes = st.st_size < 0 ? 0 : static_cast<int64_t>(st.st_size);
  out.mtime_ms = mtime_millis(st);
  // Non-blocking, so a named pipe answers at once instead of holding the walk.
  OwnedFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK));
  if (fd.fd < 0) return make_error(errno_error_text(errno));
  SipHash13 hash;
  std::string buffer(kReadChunk, '\0');
  while (true) {
    const ssize_t got = ::read(fd.fd, buffer.data(), buffer.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return make_error(errno_error_text(errno));
    }
    if (got == 0) break;
    hash.write(std::string_view(buffer.data(), static_cast<size_t>(got)));
  }
  out.content_hash = hash.finish_hex();
  return out;
}

}  // namespace zarvo
