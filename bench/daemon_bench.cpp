// "/api/ipc/invoke" of "app:get-version" through the assistant daemon (token,
// origin check, framing, the dispatcher as an outside caller, the blocking
// pool hand-off), against a bare asio HTTP server on one thread that reads a
// request and answers a constant; the same blocking client for both; and the
// daemon's call again while 300 clients without the token hold idle
// connections and 16 more announce the largest body. Each reports the median
// and the slowest latency of one request ("p50_us", "max_us"). Last, the
// daemon's call alternated in one run with the same request to a bare server
// of plain blocking sockets on one thread (no asio, no task pool) answering a
// constant: both medians and their ratio.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string_view>
#include <chrono>
#include <thread>
#include <vector>

#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/read_until.hpp>
#include <asio/streambuf.hpp>
#include <asio/write.hpp>

#include "bench_figures.h"
#include "assistant_core/assistant_daemon_status.h"
#include "commands/assistant_daemon/daemon_lifecycle.h"
#include "commands/dispatch.h"
#include "support/raw_http_client.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

// One request on a new connection, read until the server closes it.
bool round_trip(int port, const std::string& request) {
  int fd = testing::connect_loopback(port);
  if (fd < 0) return false;
  ::send(fd, request.data(), request.size(), MSG_NOSIGNAL);
  char buffer[4096];
  size_t total = 0;
  for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) total += static_cast<size_t>(n);
  ::close(fd);
  return total > 0;
}

std::string invoke_request(const std::string& token) {
  std::string body = R"({"channel":"app:get-version","payload":null})";
  return "POST /api/ipc/invoke HTTP/1.1\r\nHost: 127.0.0.1\r\nAuthorization: Bearer " + token +
         "\r\nContent-Type: application/json\r\nContent-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

void measure(benchmark::State& bench, int port, const std::string& request) {
  std::vector<double> micros;
  for (auto _ : bench) {
    auto start = std::chrono::steady_clock::now();
    if (!round_trip(port, request)) bench.SkipWithError("no answer");
    micros.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count());
  }
  if (micros.empty()) return;
  bench.counters["max_us"] = *std::max_element(micros.begin(), micros.end());
  std::nth_element(micros.begin(), micros.begin() + micros.size() / 2, micros.end());
  bench.counters["p50_us"] = micros[micros.size() / 2];
}

// The daemon's call, with `idle` clients that connect and say nothing and
// `announcing` ones that announce a 16 MiB body without the token.
void measure_daemon(benchmark::State& bench, int idle, int announcing) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  if (!dispatch_ipc_channel(*state, "assistant:daemon-start", Json{{"port", 0}}).ok()) {
    bench.SkipWithError("the daemon did not start");
    return;
  }
  int port = static_cast<int>(assistant_listener_info(*state)->port);
  std::string token = daemon_access_token(*state).value();
  std::vector<int> hostile;
  for (int i = 0; i < idle + announcing; ++i) {
    int fd = testing::connect_loopback(port);
    if (fd < 0) continue;
    if (i >= idle) testing::send_all(fd, "POST /api/ipc/invoke HTTP/1.1\r\nContent-Length: 16777216\r\n\r\n");
    hostile.push_back(fd);
  }
  measure(bench, port, invoke_request(token));
  for (int fd : hostile) ::close(fd);
  (void)stop_assistant_daemon(*state);
}

void BM_DaemonInvokeGetVersion(benchmark::State& bench) { measure_daemon(bench, 0, 0); }
BENCHMARK(BM_DaemonInvokeGetVersion)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

void BM_DaemonInvokeBesideClientsWithoutToken(benchmark::State& bench) { measure_daemon(bench, 300, 16); }
BENCHMARK(BM_DaemonInvokeBesideClientsWithoutToken)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// The bare server: one thread, read the head and the announced body, answer
// a constant, close.
void BM_BareAsioConstant(benchmark::State& bench) {
  asio::io_context io;
  asio::ip::tcp::acceptor acceptor(io, asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0));
  int port = acceptor.local_endpoint().port();
  std::atomic<bool> serving{true};
  std::thread server([&] {
    const std::string reply =
        "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: 7\r\n"
        "Connection: close\r\n\r\n\"2.2.7\"";
    for (;;) {
      std::error_code ec;
      asio::ip::tcp::socket socket(io);
      acceptor.accept(socket, ec);
      if (ec) break;
      asio::streambuf buffer;
      size_t head = asio::read_until(socket, buffer, "\r\n\r\n", ec);
      std::string text(asio::buffers_begin(buffer.data()), asio::buffers_end(buffer.data()));
      size_t at = text.find("Content-Length: ");
      size_t length = at == std::string::npos ? 0 : std::stoul(text.substr(at + 16));
      if (buffer.size() - head < length)
        asio::read(socket, buffer, asio::transfer_exactly(length - (buffer.size() - head)), ec);
      asio::write(socket, asio::buffer(reply), ec);
      socket.shutdown(asio::ip::tcp::socket::shutdown_both, ec);
      socket.close(ec);
      if (!serving.load()) break;
    }
  });
  measure(bench, port, invoke_request(std::string(64, 'a')));
  serving = false;
  // Shutting the listening socket ends a blocking accept; a request sent to
  // make the server see the flag could wait forever when the server saw it
  // first.
  ::shutdown(acceptor.native_handle(), SHUT_RDWR);
  server.join();
}
BENCHMARK(BM_BareAsioConstant)->Unit(benchmark::kMicrosecond)->MinTime(2.0);

// Plain blocking sockets: accept, read the head and the announced body,
// write a constant, close. Ends when its listening socket is shut.
class BareSocketServer {
 public:
  BareSocketServer() {
    listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof address;
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&address), size) != 0 || ::listen(listener_, 64) != 0 ||
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
      return;
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { serve(); });
  }
  ~BareSocketServer() {
    ::shutdown(listener_, SHUT_RDWR);
    if (thread_.joinable()) thread_.join();
    ::close(listener_);
  }
  int port() const { return port_; }

 private:
  void serve() {
    static constexpr std::string_view kReply =
        "HTTP/1.1 200 OK\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: 7\r\n"
        "Connection: close\r\n\r\n\"2.2.7\"";
    for (int fd; (fd = ::accept(listener_, nullptr, nullptr)) >= 0;) {
      std::string text;
      char buffer[4096];
      size_t head_end = std::string::npos, wanted = 0;
      for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) {
        text.append(buffer, static_cast<size_t>(n));
        if (head_end == std::string::npos && (head_end = text.find("\r\n\r\n")) != std::string::npos) {
          size_t at = text.find("Content-Length: ");
          wanted = head_end + 4 + (at == std::string::npos || at > head_end ? 0 : std::stoul(text.substr(at + 16)));
        }
        if (head_end != std::string::npos && text.size() >= wanted) break;
      }
      ::send(fd, kReply.data(), kReply.size(), MSG_NOSIGNAL);
      ::shutdown(fd, SHUT_WR);
      ::close(fd);
    }
  }

  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
};

double micros_of(int port, const std::string& request, bool& ok) {
  auto start = std::chrono::steady_clock::now();
  ok = round_trip(port, request);
  return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
}

void BM_DaemonInvokeAgainstBareSocketServer(benchmark::State& bench) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  if (!dispatch_ipc_channel(*state, "assistant:daemon-start", Json{{"port", 0}}).ok()) {
    bench.SkipWithError("the daemon did not start");
    return;
  }
  const int daemon_port = static_cast<int>(assistant_listener_info(*state)->port);
  const std::string daemon_request = invoke_request(daemon_access_token(*state).value());
  BareSocketServer bare;
  const std::string bare_request = invoke_request(std::string(64, 'a'));
  std::vector<double> daemon_us, bare_us;
  for (auto _ : bench) {
    bool daemon_ok = false, bare_ok = false;
    daemon_us.push_back(micros_of(daemon_port, daemon_request, daemon_ok));
    bare_us.push_back(micros_of(bare.port(), bare_request, bare_ok));
    if (!daemon_ok || !bare_ok) {
      bench.SkipWithError("no answer");
      break;
    }
  }
  report_against_bare(bench, "daemon", daemon_us, bare_us);
  (void)stop_assistant_daemon(*state);
}
BENCHMARK(BM_DaemonInvokeAgainstBareSocketServer)->Unit(benchmark::kMicrosecond)->MinTime(3.0);

}  // namespace
}  // namespace zarvo
