// Whole-file writes through a temporary file, fsync and rename.
#include "core/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <system_error>

#include "core/paths.h"

namespace zarvo {

namespace {
Error errno_error() { return Error{errno_error_text(errno)}; }
}  // namespace

Status write_all_to_fd(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno_error();
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return ok_status();
}

Status write_file_synced(const std::filesystem::path& path, std::string_view bytes, int mode) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return errno_error();
  if (auto st = write_all_to_fd(fd, bytes); !st.ok()) {
    ::close(fd);
    return st;
  }
  if (::fsync(fd) != 0) {
    Error e = errno_error();
    ::close(fd);
    return e;
  }
  if (::close(fd) != 0) return errno_error();
  return ok_status();
}

Status write_file_replacing(const std::filesystem::path& target, const std::filesystem::path& temp_path,
                            std::string_view bytes, bool remove_temp_on_failure, int mode) {
  if (auto st = write_file_synced(temp_path, bytes, mode); !st.ok()) {
    if (remove_temp_on_failure) ::unlink(temp_path.c_str());
    return st;
  }
  if (::rename(temp_path.c_str(), target.c_str()) != 0) {
    Error e = errno_error();
    if (remove_temp_on_failure) ::unlink(temp_path.c_str());
    return e;
  }
  return ok_status();
}

Status write_file_atomic(const std::filesystem::path& target, std::string_view bytes, int mode) {
  std::filesystem::path temp = target;
  temp += ".tmp";
  return write_file_replacing(target, temp, bytes, true, mode);
}

Result<std::string> read_file_text(const std::filesystem::path& path, uint64_t max_bytes) {
  // Opened without blocking, so a named pipe under the file's name cannot
  // hold the caller; what is not a regular file is refused before any read.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return errno_error();
  struct stat info {};
  if (::fstat(fd, &info) != 0) {
    Error e = errno_error();
    ::close(fd);
    return e;
  }
  if (!S_ISREG(info.st_mode)) {
    ::close(fd);
    return Error{path.string() + " is not a regular file"};
  }
  auto too_large = [&] { return Error{path.string() + " is larger than " + std::to_string(max_bytes) + " bytes"}; };
  if (static_cast<uint64_t>(info.st_size) > max_bytes) {
    ::close(fd);
    return too_large();
  }
  std::string text;
  text.reserve(static_cast<size_t>(info.st_size));
  char buffer[65536];
  while (true) {
    ssize_t n = ::read(fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      Error e = errno_error();
      ::close(fd);
      return e;
    }
    if (n == 0) break;
    // The file may grow while it is read.
    if (text.size() + static_cast<size_t>(n) > max_bytes) {
      ::close(fd);
      return too_large();
    }
    text.append(buffer, static_cast<size_t>(n));
  }
  ::close(fd);
  return text;
}

Result<std::filesystem::path> move_aside_corrupt(const std::filesystem::path& path) {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                std::chrono::system_clock::now().time_since_epoch())
                .count();
  std::filesystem::path aside = path;
  aside += ".corrupt-" + std::to_string(ms);
  std::error_code ec;
  std::filesystem::rename(path, aside, ec);
  if (ec) return Error{io_error_text(ec)};
  return aside;
}

}  // namespace zarvo
