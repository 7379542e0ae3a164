// The scripted model server's thread and replies.
#include "bin/zarvo_runtime_probe/model_fixture.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>

#include "bin/zarvo_runtime_probe/loopback_socket.h"
#include "bin/zarvo_runtime_probe/probe_json.h"
#include "bin/zarvo_runtime_probe/stream_fixture.h"

namespace probe {

namespace {

std::string event(const Json& delta, const Json& finish) {
  Json choice = {{"index", 0}, {"delta", delta}, {"finish_reason", finish}};
  return "data: " + Json{{"choices", Json::array({choice})}}.dump() + "\n\n";
}

std::string lower_ascii(std::string text) {
  for (char& c : text)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return text;
}

// One request: the head, then as many body bytes as it declares; each read
// waits at most 5 s.
std::string read_request(int fd) {
  timeval limit{5, 0};
  ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  std::string data;
  char buffer[16384];
  size_t head_end = std::string::npos, length = 0;
  for (;;) {
    if (head_end == std::string::npos) {
      head_end = data.find("\r\n\r\n");
      if (head_end != std::string::npos) {
        std::string head = lower_ascii(data.substr(0, head_end));
        size_t at = head.find("content-length:");
        if (at != std::string::npos) length = std::strtoull(head.c_str() + at + 15, nullptr, 10);
      }
    }
    if (head_end != std::string::npos && data.size() >= head_end + 4 + length) break;
    if (data.size() > (size_t{16} << 20)) break;
    ssize_t got = ::recv(fd, buffer, sizeof buffer, 0);
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    data.append(buffer, static_cast<size_t>(got));
  }
  return head_end == std::string::npos ? std::string() : data.substr(head_end + 4, length);
}

}  // namespace

std::string scripted_reply_bytes(const ScriptedReply& reply, bool stream) {
  std::string body, type = "text/event-stream";
  int status = 200;
  if (!stream && reply.kind != ScriptedReply::Kind::error) {
    // A plain request (the app's fallback after a broken stream) gets the whole answer as JSON.
    Json message = {{"role", "assistant"}, {"content", reply.text}};
    std::string finish = "stop";
    if (reply.kind == ScriptedReply::Kind::tool_call) {
      message["content"] = nullptr;
      message["tool_calls"] =
          Json::array({{{"id", "call_probe_1"},
                        {"type", "function"},
                        {"function", {{"name", reply.tool_name}, {"arguments", reply.tool_arguments}}}}});
      finish = "tool_calls";
    }
    body = Json{{"choices", Json::array({{{"index", 0}, {"message", message}, {"finish_reason", finish}}})}}.dump();
    return "HTTP/1.1 200 OK\r\ncontent-type: application/json\r\ncontent-length: " + std::to_string(body.size()) +
           "\r\nconnection: close\r\n\r\n" + body;
  }
  switch (reply.kind) {
    case ScriptedReply::Kind::text:
      body = event({{"content", reply.text}}, nullptr) + event(Json::object(), "stop") + "data: [DONE]\n\n";
      break;
    case ScriptedReply::Kind::tool_call: {
      Json call = {{"index", 0},
                   {"id", "call_probe_1"},
                   {"type", "function"},
                   {"function", {{"name", reply.tool_name}, {"arguments", reply.tool_arguments}}}};
      body = event({{"tool_calls", Json::array({call})}}, nullptr) + event(Json::object(), "tool_calls") +
             "data: [DONE]\n\n";
      break;
    }
    case ScriptedReply::Kind::cut_off: body = cut_off_stream_body(); break;
    case ScriptedReply::Kind::error:
      status = reply.status;
      type = "application/json";
      body = Json{{"error", {{"message", reply.text}, {"type", "invalid_request_error"}}}}.dump();
      break;
  }
  return "HTTP/1.1 " + std::to_string(status) + (status == 200 ? " OK" : " Error") + "\r\ncontent-type: " + type +
         "\r\ncache-control: no-cache\r\ncontent-length: " + std::to_string(body.size()) +
         "\r\nconnection: close\r\n\r\n" + body;
}

Result<std::unique_ptr<ScriptedModelServer>> ScriptedModelServer::start(std::vector<ScriptedReply> script) {
  Result<Listener> listener = listen_loopback();
  if (!listener) return fail("failed to bind the scripted model server: " + listener.error());
  std::unique_ptr<ScriptedModelServer> server(new ScriptedModelServer());
  if (::pipe2(server->wake_, O_CLOEXEC) != 0) return fail("failed to configure the scripted model server");
  server->port_ = listener->port;
  int fd = listener->socket.release();
  server->thread_ = std::thread(&ScriptedModelServer::serve, server.get(), fd, std::move(script));
  return server;
}

void ScriptedModelServer::serve(int listener_fd, std::vector<ScriptedReply> script) {
  Socket listener(listener_fd);
  size_t next = 0;
  for (;;) {
    pollfd polls[2] = {{listener.fd(), POLLIN, 0}, {wake_[0], POLLIN, 0}};
    int ready = ::poll(polls, 2, -1);
    if (ready < 0 && errno == EINTR) continue;
    if (ready < 0 || (polls[1].revents != 0)) break;
    Socket connection(::accept4(listener.fd(), nullptr, nullptr, SOCK_CLOEXEC));
    if (!connection.valid()) continue;
    std::string body = read_request(connection.fd());
    {
      std::lock_guard lock(mutex_);
      requests_.push_back(body);
    }
    ScriptedReply reply = next < script.size() ? script[next++] : ScriptedReply::answer("Done");
    Result<Json> request = parse_json_text(body);
    bool stream = request && request->is_object() && request->value("stream", false) == true;
    std::string bytes = scripted_reply_bytes(reply, stream);
    (void)::send(connection.fd(), bytes.data(), bytes.size(), MSG_NOSIGNAL);
  }
}

std::vector<std::string> ScriptedModelServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

ScriptedModelServer::~ScriptedModelServer() {
  if (wake_[1] >= 0) ::close(wake_[1]);
  if (thread_.joinable()) thread_.join();
  if (wake_[0] >= 0) ::close(wake_[0]);
}

}  // namespace probe
