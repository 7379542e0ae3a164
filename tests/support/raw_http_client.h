// A plain TCP client for the daemon's tests: sends bytes as given (so tests
// can send broken or slow requests) and reads the reply until the daemon
// closes the connection.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <map>
#include <string>

#include "helpers/text_basics.h"
#include "json/json_parse.h"
#include "json/json_write.h"

namespace zarvo::testing {

struct RawReply {
  int status = 0;
  std::map<std::string, std::string> headers;  // names lower-cased
  std::string body;
  Json json() const { return parse_bounded_json(body).value_or(Json()); }
};

inline int connect_loopback(int port) {
  int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
    ::close(fd);
    return -1;
  }
  return fd;
}

inline void send_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t n = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
    if (n <= 0) return;
    bytes.remove_prefix(static_cast<size_t>(n));
  }
}

inline RawReply read_reply(int fd, std::chrono::milliseconds limit = std::chrono::seconds(20)) {
  std::string text;
  auto deadline = std::chrono::steady_clock::now() + limit;
  char buffer[8192];
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    if (::poll(&p, 1, 100) <= 0) continue;
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    text.append(buffer, static_cast<size_t>(n));
  }
  RawReply reply;
  size_t head_end = text.find("\r\n\r\n");
  if (head_end == std::string::npos) return reply;
  std::string head = text.substr(0, head_end);
  reply.body = text.substr(head_end + 4);
  size_t line_end = head.find("\r\n");
  std::string status_line = head.substr(0, line_end);
  if (status_line.size() > 12) reply.status = std::stoi(status_line.substr(9, 3));
  size_t pos = line_end == std::string::npos ? head.size() : line_end + 2;
  while (pos < head.size()) {
    size_t end = head.find("\r\n", pos);
    if (end == std::string::npos) end = head.size();
    std::string line = head.substr(pos, end - pos);
    size_t colon = line.find(':');
    if (colon != std::string::npos)
      reply.headers[text_ascii_lower(line.substr(0, colon))] = trim_text(line.substr(colon + 1));
    pos = end + 2;
  }
  return reply;
}

// One whole request, the write side closed after it.
inline RawReply raw_request(int port, const std::string& bytes) {
  int fd = connect_loopback(port);
  if (fd < 0) return {};
  send_all(fd, bytes);
  ::shutdown(fd, SHUT_WR);
  RawReply reply = read_reply(fd);
  ::close(fd);
  return reply;
}

inline std::string http_request(const std::string& method, const std::string& target, const std::string& body = "",
                                const std::map<std::string, std::string>& headers = {}) {
  std::string text = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
  for (const auto& [name, value] : headers) text += name + ": " + value + "\r\n";
  if (!body.empty() || method == "POST") text += "Content-Length: " + std::to_string(body.size()) + "\r\n";
  return text + "\r\n" + body;
}

}  // namespace zarvo::testing
