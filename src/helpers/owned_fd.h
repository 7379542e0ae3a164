// An owned file descriptor: closed when its holder goes away; -1 holds none.
#pragma once

#include <unistd.h>

namespace zarvo {

struct OwnedFd {
  int fd = -1;

  OwnedFd() = default;
  explicit OwnedFd(int f) : fd(f) {}
  OwnedFd(const OwnedFd&) = delete;
  OwnedFd& operator=(const OwnedFd&) = delete;
  // A move hands the descriptor over; the one moved from holds none.
  OwnedFd(OwnedFd&& other) noexcept : fd(other.fd) { other.fd = -1; }
  OwnedFd& operator=(OwnedFd&& other) noexcept {
    if (this != &other) {
      reset();
      fd = other.fd;
      other.fd = -1;
    }
    return *this;
  }
  ~OwnedFd() { reset(); }

  // Closes the descriptor held, if any; the holder then holds none.
  void reset() {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
};

}  // namespace zarvo
