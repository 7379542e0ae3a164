// Loopback sockets with time limits, over poll.
#include "bin/zarvo_runtime_probe/loopback_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

namespace probe {

namespace {

std::string errno_text(int error) { return std::generic_category().message(error); }

int remaining_ms(std::chrono::steady_clock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

}  // namespace

Socket& Socket::operator=(Socket&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = other.release();
  }
  return *this;
}

Socket::~Socket() {
  if (fd_ >= 0) ::close(fd_);
}

int Socket::release() {
  int fd = fd_;
  fd_ = -1;
  return fd;
}

Result<HostPort> parse_host_port(std::string_view address) {
  while (address.starts_with("http://")) address.remove_prefix(7);
  if (size_t slash = address.find('/'); slash != std::string_view::npos) address = address.substr(0, slash);
  size_t colon = address.rfind(':');
  if (colon == std::string_view::npos || colon == 0 || colon + 1 == address.size())
    return fail("invalid address: " + std::string(address));
  unsigned long port = 0;
  for (char c : address.substr(colon + 1)) {
    if (c < '0' || c > '9' || (port = port * 10 + static_cast<unsigned long>(c - '0')) > 65535)
      return fail("invalid address: " + std::string(address));
  }
  return HostPort{std::string(address.substr(0, colon)), static_cast<uint16_t>(port)};
}

Result<Listener> listen_loopback() {
  Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
  if (!socket.valid()) return fail(errno_text(errno));
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  address.sin_port = 0;
  if (::bind(socket.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(socket.fd(), 16) != 0)
    return fail(errno_text(errno));
  socklen_t length = sizeof address;
  if (::getsockname(socket.fd(), reinterpret_cast<sockaddr*>(&address), &length) != 0) return fail(errno_text(errno));
  return Listener{std::move(socket), ntohs(address.sin_port)};
}

Result<Socket> connect_to(const HostPort& to, std::chrono::milliseconds limit) {
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(to.port);
  std::string host = to.host == "localhost" ? "127.0.0.1" : to.host;
  if (::inet_pton(AF_INET, host.c_str(), &address.sin_addr) != 1) return fail("not an IPv4 address: " + to.host);
  Socket socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
  if (!socket.valid()) return fail(errno_text(errno));
  if (::connect(socket.fd(), reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    if (errno != EINPROGRESS) return fail(errno_text(errno));
    pollfd p{socket.fd(), POLLOUT, 0};
    int ready;
    do ready = ::poll(&p, 1, static_cast<int>(limit.count()));
    while (ready < 0 && errno == EINTR);
    if (ready == 0) return fail("connection timed out");
    int error = 0;
    socklen_t length = sizeof error;
    ::getsockopt(socket.fd(), SOL_SOCKET, SO_ERROR, &error, &length);
    if (error != 0) return fail(errno_text(error));
  }
  return socket;
}

Status send_all(const Socket& socket, std::string_view bytes, std::chrono::milliseconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!bytes.empty()) {
    ssize_t sent = ::send(socket.fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (sent > 0) {
      bytes.remove_prefix(static_cast<size_t>(sent));
      continue;
    }
    if (sent < 0 && errno == EINTR) continue;
    if (sent < 0 && errno != EAGAIN && errno != EWOULDBLOCK) return fail(errno_text(errno));
    pollfd p{socket.fd(), POLLOUT, 0};
    int wait = remaining_ms(deadline);
    if (wait == 0 || ::poll(&p, 1, wait) == 0) return fail("write timed out");
  }
  return done();
}

Result<std::string> read_to_end(const Socket& socket, std::chrono::milliseconds limit, size_t cap) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  std::string out;
  char buffer[16384];
  for (;;) {
    ssize_t got = ::recv(socket.fd(), buffer, sizeof buffer, 0);
    if (got == 0) return out;
    if (got > 0) {
      out.append(buffer, static_cast<size_t>(got));
      if (out.size() > cap) return fail("response larger than " + std::to_string(cap) + " bytes");
      continue;
    }
    if (errno == EINTR) continue;
    if (errno != EAGAIN && errno != EWOULDBLOCK) return fail(errno_text(errno));
    pollfd p{socket.fd(), POLLIN, 0};
    int wait = remaining_ms(deadline);
    if (wait == 0 || ::poll(&p, 1, wait) == 0) return fail("operation timed out");
  }
}

}  // namespace probe
