// Whole-file writes through a temporary file, fsync and rename.
#include "core/atomic_file.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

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

namespace {

// Writes every piece with as few calls as the system's vector limit allows,
// retrying interrupted and partial writes.
Status write_pieces_to_fd(int fd, std::span<const std::string_view> pieces) {
  std::vector<iovec> batch;
  size_t next = 0;
  size_t offset = 0;  // bytes of pieces[next] already written
  while (next < pieces.size()) {
    batch.clear();
    for (size_t i = next; i < pieces.size() && batch.size() < static_cast<size_t>(IOV_MAX); ++i) {
      std::string_view piece = i == next ? pieces[i].substr(offset) : pieces[i];
      if (!piece.empty()) batch.push_back(iovec{const_cast<char*>(piece.data()), piece.size()});
    }
    if (batch.empty()) break;
    ssize_t n = ::writev(fd, batch.data(), static_cast<int>(batch.size()));
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno_error();
    }
    if (n == 0) return Error{errno_error_text(EIO)};
    auto written = static_cast<size_t>(n);
    while (next < pieces.size() && written >= pieces[next].size() - offset) {
      written -= pieces[next].size() - offset;
      offset = 0;
      ++next;
    }
    offset += written;
  }
  return ok_status();
}

}  // namespace

Status write_file_synced(const std::filesystem::path& path, std::string_view bytes, int mode) {
  return write_file_synced(path, std::span<const std::string_view>(&bytes, 1), mode);
}

// From this size on, a file's blocks are reserved in one call before it is
// written: the file system then takes one extent for it instead of placing
// every page on its own while the file is written and flushed, which for a
// file of megabytes (the session index of a long history) is most of the
// cost of the write.
constexpr size_t kReserveBlocksFrom = 64 * 1024;

Status write_file_synced(const std::filesystem::path& path, std::span<const std::string_view> pieces, int mode) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode);
  if (fd < 0) return errno_error();
  size_t total = 0;
  for (std::string_view piece : pieces) total += piece.size();
  // Only a saving: a file system without it writes the file all the same
  // (the plain call, which never falls back to writing zeros first).
  if (total >= kReserveBlocksFrom) (void)::fallocate(fd, 0, 0, static_cast<off_t>(total));
  if (auto st = write_pieces_to_fd(fd, pieces); !st.ok()) {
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

std::filesystem::path temporary_path_beside(const std::filesystem::path& target) {
  static std::atomic<unsigned long> counter{0};
  const std::string suffix = ".tmp-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
  std::string name = target.filename().string();
  if (name.size() + suffix.size() > kMaxFileNameBytes) {
    size_t end = kMaxFileNameBytes - suffix.size();
    // Back to the start of the character the cut would split.
    while (end > 0 && (static_cast<unsigned char>(name[end]) & 0xC0) == 0x80) --end;
    name.resize(end);
  }
  return target.parent_path() / (name + suffix);
}

std::optional<long> temporary_name_writer(std::string_view name) {
  size_t tmp = name.rfind(".tmp-");
  if (tmp == std::string_view::npos || tmp == 0) return std::nullopt;
  std::string_view rest = name.substr(tmp + 5);
  size_t dash = rest.find('-');
  auto digits = [](std::string_view text) {
    return !text.empty() && text.size() <= 18 && text.find_first_not_of("0123456789") == std::string_view::npos;
  };
  if (dash == std::string_view::npos || !digits(rest.substr(0, dash)) || !digits(rest.substr(dash + 1)))
    return std::nullopt;
  return std::stol(std::string(rest.substr(0, dash)));
}

Status write_file_atomic(const std::filesystem::path& target, std::string_view bytes, int mode) {
  return write_file_atomic(target, std::span<const std::string_view>(&bytes, 1), mode);
}

Status write_file_atomic(const std::filesystem::path& target, std::span<const std::string_view> pieces, int mode) {
  const std::filesystem::path temp_path = temporary_path_beside(target);
  if (auto st = write_file_synced(temp_path, pieces, mode); !st.ok()) {
    ::unlink(temp_path.c_str());
    return st;
  }
  if (::rename(temp_path.c_str(), target.c_str()) != 0) {
    Error e = errno_error();
    ::unlink(temp_path.c_str());
    return e;
  }
  return ok_status();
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

ReplacedFileHold::ReplacedFileHold(const std::filesystem::path& target)
    : fd_(::open(target.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC)) {}

ReplacedFileHold::~ReplacedFileHold() {
  if (fd_ >= 0) ::close(fd_);
}

ReplacedFileHold::ReplacedFileHold(ReplacedFileHold&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }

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
