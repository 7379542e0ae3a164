// The daemon client over blocking sockets with read and write time limits.
#include "bin/zarvo_runtime_probe/daemon_client.h"

#include <netdb.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <fstream>
#include <sstream>
#include <system_error>
#include <thread>

#include "bin/zarvo_runtime_probe/loopback_socket.h"
#include "bin/zarvo_runtime_probe/probe_text.h"

namespace probe {

namespace {

std::string errno_text(int error) { return std::generic_category().message(error); }

std::string address_text(const DaemonAddress& daemon) { return daemon.host + ":" + std::to_string(daemon.port); }

Result<Socket> connect_daemon(const DaemonAddress& daemon) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  int resolved = ::getaddrinfo(daemon.host.c_str(), std::to_string(daemon.port).c_str(), &hints, &found);
  if (resolved != 0) return fail(::gai_strerror(resolved));
  std::string last = "no address for " + daemon.host;
  for (addrinfo* at = found; at; at = at->ai_next) {
    Socket socket(::socket(at->ai_family, at->ai_socktype | SOCK_CLOEXEC, at->ai_protocol));
    if (!socket.valid()) {
      last = errno_text(errno);
      continue;
    }
    if (::connect(socket.fd(), at->ai_addr, at->ai_addrlen) == 0) {
      ::freeaddrinfo(found);
      return socket;
    }
    last = errno_text(errno);
  }
  ::freeaddrinfo(found);
  return fail(last);
}

Status set_limits(const Socket& socket, int read_seconds, int write_seconds) {
  timeval read{read_seconds, 0}, write{write_seconds, 0};
  if (::setsockopt(socket.fd(), SOL_SOCKET, SO_RCVTIMEO, &read, sizeof read) != 0 ||
      ::setsockopt(socket.fd(), SOL_SOCKET, SO_SNDTIMEO, &write, sizeof write) != 0)
    return fail(errno_text(errno));
  return done();
}

Status write_all(const Socket& socket, const std::string& bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    ssize_t sent = ::send(socket.fd(), bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
    if (sent < 0 && errno == EINTR) continue;
    if (sent <= 0) return fail(errno == EAGAIN || errno == EWOULDBLOCK ? "write timed out" : errno_text(errno));
    at += static_cast<size_t>(sent);
  }
  return done();
}

// Until the daemon closes the connection; answers over 64 MiB are refused.
Result<std::string> read_all(const Socket& socket) {
  std::string out;
  char buffer[16384];
  for (;;) {
    ssize_t got = ::recv(socket.fd(), buffer, sizeof buffer, 0);
    if (got == 0) break;
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return fail(errno == EAGAIN || errno == EWOULDBLOCK ? "read timed out" : errno_text(errno));
    out.append(buffer, static_cast<size_t>(got));
    if (out.size() > (size_t{64} << 20)) return fail("response larger than 64 MiB");
  }
  if (!is_valid_utf8(out)) return fail("stream did not contain valid UTF-8");
  return out;
}

}  // namespace

fs::path daemon_token_path(const fs::path& data_dir) { return data_dir / "assistant-daemon.token"; }

Result<DaemonToken> read_daemon_token(const fs::path& path) {
  auto refused = [&](const std::string& why) {
    return fail("cannot read the Zarvo assistant daemon token from " + path.string() + ": " + why);
  };
  std::ifstream in(path, std::ios::binary);
  if (!in) return refused(errno_text(errno ? errno : ENOENT));
  std::stringstream text;
  text << in.rdbuf();
  std::string token = trim_unicode_space(text.str());
  if (token.empty()) return refused("the file is empty");
  return DaemonToken{token, path};
}

Result<std::string> split_http_response(const std::string& response, const std::string& label) {
  size_t end = response.find("\r\n\r\n");
  if (end == std::string::npos) return fail("invalid HTTP response from " + label + ": " + response);
  std::string head = response.substr(0, end);
  std::string body = response.substr(end + 4);
  std::string status = head.substr(0, head.find('\n'));
  if (!status.empty() && status.back() == '\r') status.pop_back();
  if (status.find(" 200 ") != std::string::npos) return body;
  return fail(label + " failed: " + status + "; body=" + body);
}

Result<std::string> check_daemon_health(const DaemonAddress& daemon) {
  Result<Socket> socket = connect_daemon(daemon);
  if (!socket)
    return fail("could not connect to Zarvo assistant daemon at http://" + address_text(daemon) + ": " +
                socket.error());
  if (Status limited = set_limits(*socket, 2, 5); !limited) return limited.take_error();
  std::string request = "GET /api/ipc/health HTTP/1.1\r\nHost: " + address_text(daemon) +
                        "\r\nOrigin: http://127.0.0.1\r\nConnection: close\r\n\r\n";
  if (Status sent = write_all(*socket, request); !sent)
    return fail("failed to send real IPC health request: " + sent.error());
  Result<std::string> response = read_all(*socket);
  if (!response) return fail("failed to read real IPC health response: " + response.error());
  return split_http_response(*response, "real IPC health");
}

Status wait_for_daemon_health(const DaemonAddress& daemon, uint64_t timeout_seconds) {
  auto start = std::chrono::steady_clock::now();
  for (;;) {
    if (check_daemon_health(daemon)) return done();
    auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
    if (static_cast<uint64_t>(elapsed.count()) >= timeout_seconds)
      return fail("timed out after " + std::to_string(timeout_seconds) +
                  "s waiting for Zarvo assistant daemon at http://" + address_text(daemon) + "/api/ipc/health");
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
  }
}

Result<std::string> send_real_ipc(const DaemonAddress& daemon, const std::string& path, const std::string& body,
                                  const DaemonToken& token, int read_seconds) {
  Result<Socket> socket = connect_daemon(daemon);
  if (!socket)
    return fail("could not connect to Zarvo assistant daemon at http://" + address_text(daemon) +
                "; start the app and ensure assistant daemon auto-start is enabled before running real IPC probes: " +
                socket.error());
  if (Status limited = set_limits(*socket, std::max(1, read_seconds), 10); !limited) return limited.take_error();
  std::string request = "POST " + path + " HTTP/1.1\r\nHost: " + address_text(daemon) +
                        "\r\nContent-Type: application/json\r\nOrigin: http://127.0.0.1\r\nConnection: close\r\n"
                        "Content-Length: " +
                        std::to_string(body.size()) + "\r\nAuthorization: Bearer " + token.value + "\r\n\r\n" + body;
  if (Status sent = write_all(*socket, request); !sent) return fail("failed to send real IPC request: " + sent.error());
  Result<std::string> response = read_all(*socket);
  if (!response) return fail("failed to read real IPC response: " + response.error());
  std::string status = response->substr(0, response->find('\n'));
  if (status.find(" 401 ") != std::string::npos)
    return fail("Zarvo assistant daemon refused the probe's token; read from " + token.path.string());
  return split_http_response(*response, "real IPC request");
}

}  // namespace probe
