// The pooled stream's next connection opened ahead, against a raw server on
// 127.0.0.1 that numbers the connections it accepts and tells on which one
// each request came.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "http_utils/http_exchange.h"
#include "http_utils/http_stream.h"
#include "support/loopback_listener.h"

namespace zarvo {
namespace {

using namespace std::chrono_literals;

// Answers each request "ok"; with `closes` it says "Connection: close" and
// closes, else it keeps the connection for the next request.
class NumberingServer {
 public:
  explicit NumberingServer(bool closes) : closes_(closes) {
    listener_ = testing::listen_on_loopback(port_);
    EXPECT_GE(listener_, 0);
    accepter_ = std::thread([this] { accept_loop(); });
  }
  ~NumberingServer() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    ::shutdown(listener_, SHUT_RDWR);
    accepter_.join();
    for (auto& connection : connections_) connection.join();
    ::close(listener_);
  }

  std::string url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/answer"; }

  // Waits until `count` connections were accepted.
  bool wait_accepted(int count) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, 20s, [&] { return accepted_ >= count; });
  }
  int accepted() {
    std::lock_guard lock(mutex_);
    return accepted_;
  }
  // The connection numbers (1 = the first accepted) the requests came on.
  std::vector<int> request_connections() {
    std::lock_guard lock(mutex_);
    return requests_;
  }
  // Closes every connection that has not sent a request yet, and waits
  // until they are closed.
  bool close_idle_connections() {
    std::unique_lock lock(mutex_);
    close_before_ = accepted_ + 1;
    changed_.notify_all();
    return changed_.wait_for(lock, 20s, [&] { return idle_ == 0; });
  }

 private:
  void accept_loop() {
    for (;;) {
      const int fd = ::accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
      if (fd < 0) return;
      std::lock_guard lock(mutex_);
      if (stopping_) {
        ::close(fd);
        return;
      }
      const int number = ++accepted_;
      ++idle_;
      changed_.notify_all();
      connections_.emplace_back([this, fd, number] { serve(fd, number); });
    }
  }

  // Waits for bytes, a stop or the order to close this idle connection.
  bool wait_readable(int fd, int number, bool idle) {
    for (;;) {
      {
        std::lock_guard lock(mutex_);
        if (stopping_ || (idle && number < close_before_)) return false;
      }
      pollfd ready{fd, POLLIN, 0};
      if (::poll(&ready, 1, 20) > 0) return true;
    }
  }

  void serve(int fd, int number) {
    bool idle = true;
    std::string request;
    char chunk[4096];
    while (wait_readable(fd, number, idle)) {
      const ssize_t got = ::read(fd, chunk, sizeof chunk);
      if (got <= 0) break;
      if (idle) {
        idle = false;
        std::lock_guard lock(mutex_);
        --idle_;
        changed_.notify_all();
      }
      request.append(chunk, static_cast<size_t>(got));
      if (request.find("\r\n\r\n") == std::string::npos) continue;
      request.clear();
      {
        std::lock_guard lock(mutex_);
        requests_.push_back(number);
      }
      const std::string answer =
          std::string("HTTP/1.1 200 OK\r\nContent-Length: 2\r\n") + (closes_ ? "Connection: close\r\n" : "") + "\r\nok";
      (void)::write(fd, answer.data(), answer.size());
      if (closes_) break;
    }
    ::close(fd);
    if (idle) {
      std::lock_guard lock(mutex_);
      --idle_;
      changed_.notify_all();
    }
  }

  const bool closes_;
  int listener_ = -1;
  int port_ = 0;
  std::thread accepter_;
  std::vector<std::thread> connections_;
  std::mutex mutex_;
  std::condition_variable changed_;
  bool stopping_ = false;
  int close_before_ = 0;  // idle connections numbered below are closed
  int accepted_ = 0;
  int idle_ = 0;
  std::vector<int> requests_;
};

HttpConnectionPool* shared_pool() {
  static HttpConnectionPool* pool = [] {
    auto made = make_http_connection_pool();
    EXPECT_TRUE(made.ok());
    return made.ok() ? *made : nullptr;
  }();
  return pool;
}

// One stream to its end: its body, or the failure's text. With `open_next`
// the next connection is opened once the answer's head is in.
std::string stream_body(const std::string& url, bool open_next) {
  HttpExchangeRequest request;
  request.address_source = HttpAddressSource::kConfiguredService;
  request.url = url;
  request.timeout_ms = 20000;
  HttpStreamOptions options;
  options.pool = shared_pool();
  auto started = HttpStream::start(request, options);
  if (!started.ok()) return "not started: " + started.error();
  HttpStream& stream = **started;
  std::string body;
  while (!stream.finished()) {
    stream.pump(50ms);
    body += stream.take_pending();
    if (open_next && stream.head_done()) stream.open_next_connection();
  }
  body += stream.take_pending();
  return stream.succeeded() ? body : "failed: " + stream.failure().detail;
}

TEST(HttpStreamNextConnection, AServerThatClosesGetsTheNextRequestOnTheConnectionOpenedAhead) {
  NumberingServer server(true);
  EXPECT_EQ(stream_body(server.url(), true), "ok");
  // The second connection is made while nothing asks for it yet.
  ASSERT_TRUE(server.wait_accepted(2));
  EXPECT_EQ(stream_body(server.url(), false), "ok");
  EXPECT_EQ(server.request_connections(), (std::vector<int>{1, 2}));
  EXPECT_EQ(server.accepted(), 2);

  // Opened ahead, then closed by the server before it is used: the next
  // request makes a connection of its own and is answered.
  EXPECT_EQ(stream_body(server.url(), true), "ok");
  ASSERT_TRUE(server.wait_accepted(4));
  ASSERT_TRUE(server.close_idle_connections());
  EXPECT_EQ(stream_body(server.url(), false), "ok");
  EXPECT_EQ(server.request_connections(), (std::vector<int>{1, 2, 3, 5}));
}

TEST(HttpStreamNextConnection, AServerThatKeepsConnectionsGetsNoneOpenedAhead) {
  NumberingServer server(false);
  EXPECT_EQ(stream_body(server.url(), true), "ok");
  EXPECT_EQ(stream_body(server.url(), true), "ok");
  // The pool's kept connection served both; nothing else was opened.
  EXPECT_EQ(server.request_connections(), (std::vector<int>{1, 1}));
  EXPECT_EQ(server.accepted(), 1);
}

// Another server on the same pool does not take the connection opened ahead
// to the first; it is left for a request that goes there.
TEST(HttpStreamNextConnection, ARequestElsewhereOpensItsOwnConnection) {
  NumberingServer first(true);
  NumberingServer second(true);
  EXPECT_EQ(stream_body(first.url(), true), "ok");
  ASSERT_TRUE(first.wait_accepted(2));
  EXPECT_EQ(stream_body(second.url(), false), "ok");
  EXPECT_EQ(second.request_connections(), (std::vector<int>{1}));
  EXPECT_EQ(stream_body(first.url(), false), "ok");
  EXPECT_EQ(first.request_connections(), (std::vector<int>{1, 2}));
}

}  // namespace
}  // namespace zarvo
