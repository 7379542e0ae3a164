// Whole-line writes to the error output.
#include "core/error_output.h"

#include <unistd.h>

#include <cerrno>
#include <string>

namespace zarvo {

void write_error_line(std::string_view text) {
  std::string line(text);
  line += '\n';
  const char* data = line.data();
  size_t left = line.size();
  while (left > 0) {
    ssize_t n = ::write(STDERR_FILENO, data, left);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;  // nowhere left to report to
    data += n;
    left -= static_cast<size_t>(n);
  }
}

}  // namespace zarvo
