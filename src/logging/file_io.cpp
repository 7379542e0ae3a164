// Whole-file reads and replacing writes.
#include "logging/file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "core/atomic_file.h"
#include "core/paths.h"

namespace zarvo {

namespace {

std::string errno_text(int err) { return io_error_text(std::error_code(err, std::generic_category())); }

}  // namespace

Result<std::string> read_file_bytes(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    int err = errno;
    return Error{errno_text(err), err == ENOENT ? ErrorKind::NotFound : ErrorKind::General};
  }
  std::string out;
  char buf[65536];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return Error{errno_text(err)};
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return out;
}

Status write_file_replacing(const std::filesystem::path& path, std::string_view bytes) {
  return write_file_atomic(path, bytes, 0600);
}

}  // namespace zarvo
