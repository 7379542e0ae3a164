// SHA-256 of a file, streamed in fixed blocks so any size hashes in constant memory.
#include "helpers/file_hash.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <memory>
#include <span>
#include <string>

#include "helpers/sha256_digest.h"

namespace zarvo {

namespace {

constexpr size_t kBlockBytes = 64 * 1024;

struct FdCloser {
  int fd;
  ~FdCloser() {
    if (fd >= 0) ::close(fd);
  }
};

}  // namespace

Result<std::string> sha256_file_hex(const std::filesystem::path& path) {
  // Only a regular file, opened without blocking: a pipe at the name would
  // hold the digest until someone writes to it.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return make_error(std::strerror(errno));
  FdCloser closer{fd};
  struct stat info {};
  if (::fstat(fd, &info) != 0) return make_error(std::strerror(errno));
  if (!S_ISREG(info.st_mode)) return make_error("not a regular file");
  Sha256Stream stream;
  std::unique_ptr<char[]> buffer(new char[kBlockBytes]);
  for (;;) {
    ssize_t n = ::read(fd, buffer.get(), kBlockBytes);
    if (n < 0) {
      if (errno == EINTR) continue;
      return make_error(std::strerror(errno));
    }
    if (n == 0) break;
    stream.add(std::string_view(buffer.get(), static_cast<size_t>(n)));
  }
  Sha256Digest digest{};
  if (!stream.finish(digest)) return make_error("SHA-256 unavailable");
  return sha256_hex(digest);
}

Result<std::string> sha256_descriptor_hex(int fd) {
  Sha256Stream stream;
  std::unique_ptr<char[]> buffer(new char[kBlockBytes]);
  off_t at = 0;
  for (;;) {
    ssize_t n = ::pread(fd, buffer.get(), kBlockBytes, at);
    if (n < 0) {
      if (errno == EINTR) continue;
      return make_error(std::strerror(errno));
    }
    if (n == 0) break;
    stream.add(std::string_view(buffer.get(), static_cast<size_t>(n)));
    at += n;
  }
  Sha256Digest digest{};
  if (!stream.finish(digest)) return make_error("SHA-256 unavailable");
  return sha256_hex(digest);
}

std::string sha256_pieces_hex(std::span<const std::string_view> pieces) {
  Sha256Digest digest{};
  if (!sha256_of(pieces, digest)) return std::string();
  return sha256_hex(digest);
}

std::string sha256_text_hex(std::string_view bytes) {
  const std::string_view one[] = {bytes};
  return sha256_pieces_hex(one);
}

}  // namespace zarvo
