// Bounded text reads for the workspace tools.
#include "agent_host/bounded_text_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/paths.h"
#include "helpers/held_folder.h"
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

}  // namespace

Result<std::string> read_text_prefix(const HeldFolder& folder, const std::string& name, size_t max_chars) {
  ZARVO_TRY_ASSIGN(OwnedFd in, folder.open_file(name, O_RDONLY | O_NONBLOCK | O_NOCTTY));
  struct stat info {};
  if (::fstat(in.fd, &info) != 0) return make_error(errno_error_text(errno));
  if (!S_ISREG(info.st_mode)) return make_error("not a file: " + utf8_lossy(folder.shown(name).string()));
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

}  // namespace zarvo
