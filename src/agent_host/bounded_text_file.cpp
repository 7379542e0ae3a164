// Bounded text reads and link-proof replacing writes for the workspace tools.
#include "agent_host/bounded_text_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>

#include "core/paths.h"
#include "helpers/owned_fd.h"
#include "helpers/text_basics.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr const char* kInvalidUtf8 = "stream did not contain valid UTF-8";

// Bytes at the end that start a character the buffer does not hold whole.
size_t incomplete_tail(const std::string& bytes) {
  size_t n = bytes.size();
  for (size_t back = 1; back <= 4 && back <= n; ++back) {
    unsigned char c = static_cast<unsigned char>(bytes[n - back]);
    if ((c & 0xC0) == 0x80) continue;  // continuation byte: look further back
    size_t need = c < 0x80 ? 1 : (c & 0xE0) == 0xC0 ? 2 : (c & 0xF0) == 0xE0 ? 3 : (c & 0xF8) == 0xF0 ? 4 : 1;
    return need > back ? back : 0;
  }
  return 0;
}

Status write_all(int fd, const std::string& content) {
  size_t done = 0;
  while (done < content.size()) {
    ssize_t n = ::write(fd, content.data() + done, content.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return make_error(errno_error_text(errno));
    }
    done += static_cast<size_t>(n);
  }
  return {};
}

}  // namespace

Result<std::string> read_text_prefix(const fs::path& file, size_t max_chars) {
  OwnedFd in{::open(file.c_str(), O_RDONLY | O_CLOEXEC)};
  if (in.fd < 0) return make_error(errno_error_text(errno));
  const size_t cap = 4 * (max_chars + 1);
  std::string bytes(cap, '\0');
  size_t got = 0;
  while (got < cap) {
    ssize_t n = ::read(in.fd, bytes.data() + got, cap - got);
    if (n < 0) {
      if (errno == EINTR) continue;
      return make_error(errno_error_text(errno));
    }
    if (n == 0) break;
    got += static_cast<size_t>(n);
  }
  bytes.resize(got);
  // Only a prefix that filled the buffer may end inside a character; a
  // whole file that ends so is invalid like any other bad byte.
  if (got == cap) bytes.resize(got - incomplete_tail(bytes));
  if (!is_valid_utf8(bytes)) return make_error(kInvalidUtf8);
  return bytes;
}

Status write_file_replacing(const fs::path& file, const std::string& content) {
  const fs::path dir = file.parent_path();
  OwnedFd dir_fd{::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC)};
  if (dir_fd.fd < 0) return make_error(errno_error_text(errno));
  // A folder on the way swapped for a link after the caller's check would
  // land the opened folder somewhere else.
  std::error_code ec;
  fs::path opened = fs::read_symlink("/proc/self/fd/" + std::to_string(dir_fd.fd), ec);
  if (ec || opened.lexically_normal() != dir.lexically_normal()) {
    return make_error("path is outside currentSpaceRoot", ErrorKind::Refused);
  }
  static std::atomic<unsigned> counter{0};
  const std::string name = file.filename().string();
  // A short temporary name, so a file name near the length limit still fits.
  const std::string temp = ".zarvo-write-" + std::to_string(::getpid()) + "-" + std::to_string(counter.fetch_add(1));
  OwnedFd out{::openat(dir_fd.fd, temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644)};
  if (out.fd < 0) return make_error(errno_error_text(errno));
  Status written = write_all(out.fd, content);
  int closed = ::close(out.fd);
  int close_errno = errno;
  out.fd = -1;
  if (written.ok() && closed != 0) written = make_error(errno_error_text(close_errno));
  // The rename replaces a link at the name itself; it never writes through it.
  if (written.ok() && ::renameat(dir_fd.fd, temp.c_str(), dir_fd.fd, name.c_str()) != 0) {
    written = make_error(errno_error_text(errno));
  }
  if (!written.ok()) ::unlinkat(dir_fd.fd, temp.c_str(), 0);
  return written;
}

}  // namespace zarvo
