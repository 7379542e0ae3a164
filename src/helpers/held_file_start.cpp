// Reading the start of a regular file beneath a held folder.
#include "helpers/held_file_start.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "core/paths.h"

namespace zarvo {

Result<std::optional<std::string>> read_held_file_start(const HeldFolder& folder, const std::filesystem::path& inner,
                                                        uint64_t at_most) {
  // O_NONBLOCK: a pipe at the name would otherwise hold the reader until
  // someone writes to it.
  Result<OwnedFd> opened = folder.open_file(inner, O_RDONLY | O_NONBLOCK | O_NOCTTY);
  if (!opened) {
    if (opened.error_kind() == ErrorKind::NotFound) return std::optional<std::string>();
    return std::move(opened).take_error();
  }
  struct stat info {};
  if (::fstat(opened->fd, &info) != 0) return Error{errno_error_text(errno)};
  if (!S_ISREG(info.st_mode)) return Error{"不是普通文件: " + folder.shown(inner).string(), ErrorKind::InvalidInput};
  std::string bytes;
  bytes.resize(static_cast<size_t>(std::min<uint64_t>(at_most, static_cast<uint64_t>(info.st_size))));
  size_t filled = 0;
  while (filled < bytes.size()) {
    const ssize_t got = ::read(opened->fd, bytes.data() + filled, bytes.size() - filled);
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return Error{errno_error_text(errno) + ": " + folder.shown(inner).string()};
    if (got == 0) break;
    filled += static_cast<size_t>(got);
  }
  bytes.resize(filled);
  return std::optional<std::string>(std::move(bytes));
}

}  // namespace zarvo
