// TCP on the loopback interface: a listener on a port the system picks, and
// client connections whose connect, reads and writes have time limits.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "bin/zarvo_runtime_probe/probe_result.h"

namespace probe {

// An owned socket descriptor, closed when it goes.
class Socket {
 public:
  Socket() = default;
  explicit Socket(int fd) : fd_(fd) {}
  Socket(Socket&& other) noexcept : fd_(other.release()) {}
  Socket& operator=(Socket&& other) noexcept;
  Socket(const Socket&) = delete;
  Socket& operator=(const Socket&) = delete;
  ~Socket();

  int fd() const { return fd_; }
  bool valid() const { return fd_ >= 0; }
  int release();

 private:
  int fd_ = -1;
};

struct HostPort {
  std::string host;
  uint16_t port = 0;
};

// "127.0.0.1:8080" (an "http://" before it and a path after it are dropped).
Result<HostPort> parse_host_port(std::string_view address);

// A listener bound to 127.0.0.1 on a port the system picks.
struct Listener {
  Socket socket;
  uint16_t port = 0;
};
Result<Listener> listen_loopback();

Result<Socket> connect_to(const HostPort& to, std::chrono::milliseconds limit);
Status send_all(const Socket& socket, std::string_view bytes, std::chrono::milliseconds limit);
// Reads until the peer closes or `limit` passes (an error then); at most `cap` bytes.
Result<std::string> read_to_end(const Socket& socket, std::chrono::milliseconds limit, size_t cap);

}  // namespace probe
