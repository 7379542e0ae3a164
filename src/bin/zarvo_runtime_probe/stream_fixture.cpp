// The stream fixture server's thread and the completeness check's client.
#include "bin/zarvo_runtime_probe/stream_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <system_error>

#include "bin/zarvo_runtime_probe/probe_child_process.h"
#include "bin/zarvo_runtime_probe/loopback_socket.h"

namespace probe {

namespace {

using std::chrono::milliseconds;

std::string errno_text(int error) { return std::generic_category().message(error); }

std::string lower_ascii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// Reads one request's head and declared body with a 2 s limit on each read.
Status read_fixture_request(int fd) {
  timeval limit{2, 0};
  if (::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit) != 0) return fail(errno_text(errno));
  std::string pending;
  char buffer[8192];
  size_t length = 0;
  bool at_end = false;
  auto fill = [&]() -> Status {
    ssize_t got;
    do got = ::recv(fd, buffer, sizeof buffer, 0);
    while (got < 0 && errno == EINTR);
    if (got < 0) return fail(errno_text(errno));
    if (got == 0) at_end = true;
    pending.append(buffer, static_cast<size_t>(got));
    return done();
  };
  for (;;) {
    size_t newline = pending.find('\n');
    if (newline == std::string::npos) {
      if (at_end) break;
      Status filled = fill();
      if (!filled) return filled;
      if (at_end && pending.empty()) break;
      continue;
    }
    std::string line = pending.substr(0, newline + 1);
    pending.erase(0, newline + 1);
    if (!is_valid_utf8(line)) return fail("stream did not contain valid UTF-8");
    if (line == "\r\n" || line == "\n") break;
    line = lower_ascii(line);
    if (line.starts_with("content-length:")) {
      std::string value = trim_unicode_space(line.substr(15));
      char* end = nullptr;
      unsigned long long n = value.empty() ? 0 : std::strtoull(value.c_str(), &end, 10);
      bool digits = !value.empty() && value.find_first_not_of("0123456789") == std::string::npos;
      length = digits ? static_cast<size_t>(n) : 0;
    }
  }
  while (pending.size() < length && !at_end) {
    if (!fill()) break;
  }
  return done();
}

std::string reply_for(const std::optional<std::string>& id) {
  std::string body = id ? complete_stream_body(*id) : cut_off_stream_body();
  return "HTTP/1.1 200 OK\r\ncontent-type: text/event-stream\r\ncache-control: no-cache\r\ncontent-length: " +
         std::to_string(body.size()) + "\r\nconnection: close\r\n\r\n" + body;
}

void serve_stream_fixture(Socket listener, std::vector<std::optional<std::string>> responses,
                          std::shared_ptr<std::atomic<bool>> stop, int wake_fd) {
  for (const std::optional<std::string>& entry : responses) {
    pollfd polls[2] = {{listener.fd(), POLLIN, 0}, {wake_fd, POLLIN, 0}};
    int ready;
    do ready = ::poll(polls, 2, -1);
    while (ready < 0 && errno == EINTR);
    if (ready < 0) break;
    if (!(polls[0].revents & POLLIN)) break;  // woken with no connection waiting
    Socket connection(::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!connection.valid()) break;
    (void)read_fixture_request(connection.fd());
    std::string reply = reply_for(entry);
    size_t head = reply.size() - (entry ? complete_stream_body(*entry) : cut_off_stream_body()).size();
    (void)::send(connection.fd(), reply.data(), head, MSG_NOSIGNAL);
    (void)::send(connection.fd(), reply.data() + head, reply.size() - head, MSG_NOSIGNAL);
    if (stop->load()) break;
  }
  ::close(wake_fd);
}

const char kRequestBody[] = R"({"messages":[{"content":"probe","role":"user"}],"model":"probe-mock","stream":true})";

// One POST of the streaming request; the reply's body, or the client's error.
Result<std::string> post_stream_request(const std::string& base_url) {
  std::string url = base_url + "/chat/completions";
  auto failed = [&](const std::string& why) { return fail("error sending request for url (" + url + "): " + why); };
  Result<HostPort> to = parse_host_port(base_url);
  if (!to) return failed(to.error());
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  auto left = [&] {
    return std::max(milliseconds(1),
                    std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now()));
  };
  Result<Socket> socket = connect_to(*to, left());
  if (!socket) return failed(socket.error());
  std::string body = kRequestBody;
  std::string request =
      "POST /chat/completions HTTP/1.1\r\nHost: " + to->host + ":" + std::to_string(to->port) +
      "\r\ncontent-type: application/json\r\naccept: */*\r\ncontent-length: " + std::to_string(body.size()) +
      "\r\nconnection: close\r\n\r\n" + body;
  Status sent = send_all(*socket, request, left());
  if (!sent) return failed(sent.error());
  Result<std::string> reply = read_to_end(*socket, left(), size_t{1} << 20);
  if (!reply) return fail("error decoding response body: " + reply.error());
  size_t head_end = reply->find("\r\n\r\n");
  if (head_end == std::string::npos) return failed("connection closed before message completed");
  return reply->substr(head_end + 4);
}

}  // namespace

std::string cut_off_stream_body() { return "data: {\"choices\":[{\"delta\":{\"content\":\"partial\"}}]}\n\n"; }

std::string complete_stream_body(const std::string& id) {
  return "data: {\"id\":\"" + id + "\",\"choices\":[{\"delta\":{\"content\":\"ok\"}}]}\n\n" + "data: {\"id\":\"" + id +
         "\",\"choices\":[{\"finish_reason\":\"stop\"}]}\n\n" + "data: [DONE]\n\n";
}

StreamFixtureServer::StreamFixtureServer(std::string base_url, std::thread thread,
                                         std::shared_ptr<std::atomic<bool>> stop, int wake_fd)
    : base_url_(std::move(base_url)), thread_(std::move(thread)), stop_(std::move(stop)), wake_fd_(wake_fd) {}

StreamFixtureServer::StreamFixtureServer(StreamFixtureServer&& other) noexcept
    : base_url_(std::move(other.base_url_)),
      thread_(std::move(other.thread_)),
      stop_(std::move(other.stop_)),
      wake_fd_(other.wake_fd_) {
  other.wake_fd_ = -1;
}

StreamFixtureServer::~StreamFixtureServer() {
  if (stop_) {
    stop_->store(true);
    // One empty connection wakes a thread that waits for its next client;
    // the wake pipe ends it when entries are still left after that.
    if (Result<HostPort> to = parse_host_port(base_url_)) (void)connect_to(*to, milliseconds(500));
  }
  if (wake_fd_ >= 0) ::close(wake_fd_);
  if (thread_.joinable()) thread_.join();
}

Result<StreamFixtureServer> start_stream_fixture_server(std::vector<std::optional<std::string>> responses) {
  Result<Listener> listener = listen_loopback();
  if (!listener) return fail("failed to bind streaming fixture server: " + listener.error());
  int wake[2];
  if (::pipe2(wake, O_CLOEXEC) != 0) return fail("failed to configure fixture server: " + errno_text(errno));
  std::string base_url = "http://127.0.0.1:" + std::to_string(listener->port);
  auto stop = std::make_shared<std::atomic<bool>>(false);
  std::thread thread(serve_stream_fixture, std::move(listener->socket), std::move(responses), stop, wake[0]);
  return StreamFixtureServer(std::move(base_url), std::move(thread), std::move(stop), wake[1]);
}

bool stream_body_complete(const std::string& body) {
  return body.find("data: [DONE]") != std::string::npos || body.find("\"finish_reason\":\"stop\"") != std::string::npos;
}

Result<std::vector<StreamAttempt>> check_stream_complete(const std::string& base_url, uint64_t max_attempts) {
  std::vector<StreamAttempt> attempts;
  for (uint64_t attempt = 1; attempt <= max_attempts; ++attempt) {
    Result<std::string> body = post_stream_request(base_url);
    if (!body) {
      attempts.push_back({attempt, false, "", body.error()});
      continue;
    }
    if (stream_body_complete(*body)) {
      attempts.push_back({attempt, true, *body, std::nullopt});
      break;
    }
    attempts.push_back({attempt, false, *body, std::string(kIncompleteStream)});
  }
  return attempts;
}

}  // namespace probe
