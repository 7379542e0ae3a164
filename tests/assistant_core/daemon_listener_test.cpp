// The daemon's listener alone on 127.0.0.1 (port 0), with a handler that
// answers a constant: the bound on bodies in flight, the bound on open
// connections, the share of clients not yet authorized, the refusal on the
// head, and the head, body and reply deadlines (shortened here so the tests
// stay quick).
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <stdexcept>
#include <mutex>
#include <thread>
#include <vector>

#include "assistant_core/daemon_listener.h"
#include "support/raw_http_client.h"

namespace zarvo {
namespace {

using namespace std::chrono_literals;
using testing::connect_loopback;
using testing::http_request;
using testing::raw_request;
using testing::read_reply;
using testing::send_all;

struct Listener {
  explicit Listener(DaemonListenerLimits limits = {}, DaemonRequestHandler handler = nullptr,
                    DaemonHeadCheck head_check = nullptr, DaemonQuickHeadCheck quick_head_check = nullptr) {
    if (!handler) handler = [](const DaemonRequest&) { return build_http_response(200, "OK", {}, "ok"); };
    auto started = start_daemon_listener(
        "127.0.0.1", 0, std::move(handler),
        [this](const std::string& line) {
          std::lock_guard lock(mutex);
          lines.push_back(line);
        },
        limits, std::move(head_check), std::move(quick_head_check));
    EXPECT_TRUE(started.ok()) << started.error();
    if (started.ok()) {
      listener = *started;
      port = daemon_listener_port(*listener);
    }
  }
  ~Listener() {
    if (listener) stop_daemon_listener(*listener);
  }

  std::shared_ptr<DaemonListener> listener;
  int port = 0;
  std::mutex mutex;
  std::vector<std::string> lines;
};

// Whether the connection has something to read (or was closed) within `limit`.
bool readable_within(int fd, std::chrono::milliseconds limit) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, static_cast<int>(limit.count())) > 0;
}

TEST(DaemonListener, BodiesInFlightOver256MiBAreRefusedBusyUntilOneEnds) {
  Listener server;
  ASSERT_NE(server.port, 0);
  // Sixteen requests announce the largest body each (256 MiB in all) and
  // send none of it yet.
  std::vector<int> large;
  for (int i = 0; i < 16; ++i) {
    int fd = connect_loopback(server.port);
    ASSERT_GE(fd, 0);
    send_all(fd, "POST /hooks/x HTTP/1.1\r\nContent-Length: 16777216\r\n\r\n");
    large.push_back(fd);
  }
  const std::string small = http_request("POST", "/hooks/x", "0123456789");
  testing::RawReply busy;
  for (int attempt = 0; attempt < 100 && busy.status != 503; ++attempt) {
    std::this_thread::sleep_for(20ms);
    busy = raw_request(server.port, small);
  }
  EXPECT_EQ(busy.status, 503);
  EXPECT_EQ(busy.json(), (Json{{"error", "assistant daemon busy"}, {"success", false}}));
  // None of the sixteen was refused.
  for (int fd : large) EXPECT_FALSE(readable_within(fd, 0ms));

  // One of them goes away unfinished: its share is free again.
  ::shutdown(large.back(), SHUT_WR);
  EXPECT_EQ(read_reply(large.back(), 60s).status, 400);
  ::close(large.back());
  large.pop_back();
  testing::RawReply served = raw_request(server.port, small);
  EXPECT_EQ(served.status, 200);
  EXPECT_EQ(served.body, "ok");
  for (int fd : large) ::close(fd);
}

// Authorized only with an "X-Ok" header; refused at once otherwise.
DaemonHeadVerdict ok_header_check(const DaemonRequest& request) {
  if (request.http.head.headers.count("x-ok")) return {DaemonHeadAccess::Authorized, {}};
  return {DaemonHeadAccess::Refused, build_http_response(401, "Unauthorized", {}, "no")};
}

TEST(DaemonListener, PastTheConnectionBoundNewClientsWaitUntilOneCloses) {
  Listener server;
  ASSERT_NE(server.port, 0);
  // 256 authorized requests wait for bodies they do not send.
  std::vector<int> held;
  for (int i = 0; i < 256; ++i) {
    int fd = connect_loopback(server.port);
    ASSERT_GE(fd, 0);
    send_all(fd, "POST /x HTTP/1.1\r\nContent-Length: 10\r\n\r\n");
    held.push_back(fd);
  }
  // Once all of them are in, the next client connects (the listen queue
  // holds it) but is not read yet; until then, a probe is served.
  int waiting = -1;
  for (int attempt = 0; attempt < 100 && waiting < 0; ++attempt) {
    int probe = connect_loopback(server.port);
    ASSERT_GE(probe, 0);
    send_all(probe, http_request("GET", "/api/ipc/health"));
    ::shutdown(probe, SHUT_WR);
    if (readable_within(probe, 500ms)) {
      ::close(probe);
      continue;
    }
    waiting = probe;
  }
  ASSERT_GE(waiting, 0);
  // One open connection ends: the waiting one is served.
  ::close(held.back());
  held.pop_back();
  testing::RawReply reply = read_reply(waiting, 60s);
  EXPECT_EQ(reply.status, 200);
  ::close(waiting);
  for (int fd : held) ::close(fd);
}

TEST(DaemonListener, ClientsNotYetAuthorizedHoldASmallShareTheOldestMakingWay) {
  DaemonListenerLimits limits;
  limits.max_connections = 8;
  limits.max_unauthenticated_connections = 2;
  limits.stalled_after = 0ms;
  Listener server(limits, nullptr, ok_header_check);
  ASSERT_NE(server.port, 0);
  // Two clients connect and say nothing; a third pushes the first out.
  int first = connect_loopback(server.port);
  int second = connect_loopback(server.port);
  ASSERT_GE(first, 0);
  ASSERT_GE(second, 0);
  int third = connect_loopback(server.port);
  ASSERT_GE(third, 0);
  ASSERT_TRUE(readable_within(first, 60s));
  char byte = 0;
  EXPECT_LE(::recv(first, &byte, 1, 0), 0);
  // A client with the header is served while the idle ones stay.
  testing::RawReply served = raw_request(server.port, http_request("GET", "/x", "", {{"X-Ok", "1"}}));
  EXPECT_EQ(served.status, 200);
  EXPECT_EQ(served.body, "ok");
  // A client without it is refused on its head: the body it announces is
  // never waited for.
  int refused = connect_loopback(server.port);
  ASSERT_GE(refused, 0);
  send_all(refused, "POST /x HTTP/1.1\r\nContent-Length: 16777216\r\n\r\n");
  testing::RawReply reply = read_reply(refused, 60s);
  EXPECT_EQ(reply.status, 401);
  for (int fd : {first, second, third, refused}) ::close(fd);
  std::lock_guard lock(server.mutex);
  bool logged = false;
  for (const auto& line : server.lines) logged = logged || line.rfind("assistant daemon request refused from ", 0) == 0;
  EXPECT_TRUE(logged);
}

TEST(DaemonListener, HeadAndBodyMustArriveInTimeHoweverSlowlyTheyTrickle) {
  DaemonListenerLimits limits;
  limits.head_deadline = 300ms;
  limits.body_deadline = 400ms;
  Listener server(limits);
  ASSERT_NE(server.port, 0);

  struct Case {
    std::string first;    // sent at once
    std::string trickle;  // then one byte every 50 ms
    std::string error;
  } cases[] = {
      {"", "", "HTTP request 读取超时"},
      {"G", "ET /api/ipc/health HTTP/1.1\r\nX-Slow: " + std::string(600, 'a'), "HTTP request 读取超时"},
      {"POST / HTTP/1.1\r\nContent-Length: 1000\r\n\r\nab", std::string(900, 'c'),
       "HTTP request body 读取超时: expected 1000 bytes, got "},
  };
  for (const auto& c : cases) {
    int fd = connect_loopback(server.port);
    ASSERT_GE(fd, 0);
    send_all(fd, c.first);
    // A trickle far longer than the deadline: the answer comes while the
    // client still sends, however slow the machine (a wait per byte would
    // let it go on to its end).
    bool cut_while_sending = false;
    for (char byte : c.trickle) {
      if (readable_within(fd, 50ms)) {
        cut_while_sending = true;
        break;
      }
      send_all(fd, std::string(1, byte));
    }
    testing::RawReply reply = read_reply(fd, 60s);
    ::close(fd);
    EXPECT_EQ(reply.status, 400) << c.error;
    std::string error = reply.json().value("error", "");
    EXPECT_EQ(error.rfind(c.error, 0), 0u) << error;
    if (!c.trickle.empty()) {
      EXPECT_TRUE(cut_while_sending) << c.error;
    }
  }
  std::lock_guard lock(server.mutex);
  bool logged = false;
  for (const auto& line : server.lines) logged = logged || line.find("读取超时") != std::string::npos;
  EXPECT_TRUE(logged);
}

TEST(DaemonListener, AReplyNotTakenInTimeIsDropped) {
  DaemonListenerLimits limits;
  limits.write_deadline = 300ms;
  limits.max_connections = 1;
  const size_t size = 64u << 20;
  Listener server(limits, [size](const DaemonRequest& request) {
    if (request.http.route_path == "/big") return build_http_response(200, "OK", {}, std::string(size, 'x'));
    return build_http_response(200, "OK", {}, "ok");
  });
  ASSERT_NE(server.port, 0);
  int fd = connect_loopback(server.port);
  ASSERT_GE(fd, 0);
  send_all(fd, http_request("GET", "/big"));
  // The client reads nothing; past the deadline its connection is closed
  // and the only connection slot is free for the next client.
  testing::RawReply next = raw_request(server.port, http_request("GET", "/small"));
  EXPECT_EQ(next.status, 200);
  EXPECT_EQ(next.body, "ok");
  size_t received = 0;
  char buffer[65536];
  auto deadline = std::chrono::steady_clock::now() + 5s;
  while (std::chrono::steady_clock::now() < deadline && readable_within(fd, 1000ms)) {
    ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
    if (n <= 0) break;
    received += static_cast<size_t>(n);
  }
  ::close(fd);
  EXPECT_LT(received, size);
}

// The quick check decides on the listener's thread where it can: its verdict
// stands (authorized: served; refused: its reply, the handler never asked)
// and the head check is not asked; where it gives none, the head check
// decides; a quick check that throws answers 500 and the listener goes on.
TEST(DaemonListener, AHeadTheQuickCheckDecidesIsNotJudgedAgainOnThePool) {
  std::atomic<int> pool_checks{0};
  std::atomic<int> served{0};
  Listener server(
      {},
      [&](const DaemonRequest& request) {
        ++served;
        return build_http_response(200, "OK", {}, "served " + request.http.route_path);
      },
      [&](const DaemonRequest&) {
        ++pool_checks;
        return DaemonHeadVerdict{DaemonHeadAccess::Authorized, {}};
      },
      [](const DaemonRequest& request) -> std::optional<DaemonHeadVerdict> {
        const std::string& path = request.http.route_path;
        if (path == "/quick") return DaemonHeadVerdict{DaemonHeadAccess::Authorized, {}};
        if (path == "/refused")
          return DaemonHeadVerdict{DaemonHeadAccess::Refused, build_http_response(401, "Unauthorized", {}, "no")};
        if (path == "/throws") throw std::runtime_error("quick check broke");
        return std::nullopt;
      });
  ASSERT_NE(server.port, 0);
  testing::RawReply quick = raw_request(server.port, http_request("POST", "/quick", "body"));
  EXPECT_EQ(quick.status, 200);
  EXPECT_EQ(quick.body, "served /quick");
  testing::RawReply refused = raw_request(server.port, http_request("POST", "/refused", "body"));
  EXPECT_EQ(refused.status, 401);
  EXPECT_EQ(refused.body, "no");
  testing::RawReply broke = raw_request(server.port, http_request("GET", "/throws"));
  EXPECT_EQ(broke.status, 500);
  EXPECT_EQ(broke.json().value("error", ""), "quick check broke");
  EXPECT_EQ(served.load(), 1);
  EXPECT_EQ(pool_checks.load(), 0);
  testing::RawReply slow = raw_request(server.port, http_request("POST", "/hooks/x", "body"));
  EXPECT_EQ(slow.status, 200);
  EXPECT_EQ(slow.body, "served /hooks/x");
  EXPECT_EQ(pool_checks.load(), 1);
}

}  // namespace
}  // namespace zarvo
