// Missing-aware reads and private whole-file replacement for runtime files.
#include "session/runtime_file_io.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <system_error>

#include "core/atomic_file.h"
#include "core/paths.h"
#include "session/session_files.h"

namespace zarvo {

namespace fs = std::filesystem;

Result<fs::path> session_data_subdir(const fs::path& store_path, std::string_view name) {
  ZARVO_TRY_ASSIGN(fs::path parent, store_parent_dir(store_path));
  return ensure_private_dir(parent / std::string(name));
}

Result<std::optional<std::string>> read_file_if_present(const fs::path& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (errno == ENOENT) return std::optional<std::string>{};
    return Error{errno_error_text(errno)};
  }
  std::string text;
  char buffer[65536];
  while (true) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0) {
      if (errno == EINTR) continue;
      int err = errno;
      ::close(fd);
      return Error{errno_error_text(err)};
    }
    if (n == 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return std::optional<std::string>{std::move(text)};
}

Status replace_runtime_file(const fs::path& path, std::string_view bytes) {
  static std::atomic<uint64_t> counter{0};
  fs::path temp = path;
  temp += ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
  return write_file_replacing(path, temp, bytes, true, kStoredFileMode);
}

Status remove_file_if_present(const fs::path& path) {
  std::error_code ec;
  fs::remove(path, ec);
  if (ec && ec != std::errc::no_such_file_or_directory) return Error{io_error_text(ec)};
  return ok_status();
}

}  // namespace zarvo
