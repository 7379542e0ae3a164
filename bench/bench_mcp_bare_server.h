// The everything MCP server of the tests' fixtures on a bare pipe, the
// reference the MCP benchmarks measure against: "initialize", then one
// "tools/call" of its echo tool at a time, each answer read line by line.
// Through a relay, the same server sits behind a process that only copies
// bytes between its pipes and the server's: the least any program in the
// middle of the pipe adds (two more pipe hops, each a wake-up). A relay that
// also makes each answer line as long as a given reply (blanks before its
// line break) is the least a program in the middle adds when its reply
// carries more than the server's answer. A parsing relay is the least a
// program in the middle must do to answer as the channel does: each request
// line read as JSON, the server's request written from its payload, each
// answer read as JSON and the reply written around it with the rest of the
// channel's reply (its session and capabilities) as ready text.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include "json/json_plain_parse.h"
#include "json/json_write.h"

namespace zarvo {

// The server's script (ZARVO_MCP_FIXTURES names the fixtures' folder).
inline const std::string kServer =
    std::string(ZARVO_MCP_FIXTURES) + "/node_modules/@modelcontextprotocol/server-everything/dist/index.js";

// Runs the server with standard input and output as they are (in a child
// that ends with its parent).
[[noreturn]] inline void exec_bare_server() {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  int null = ::open("/dev/null", O_WRONLY);
  ::dup2(null, 2);
  ::execlp("node", "node", kServer.c_str(), "stdio", static_cast<char*>(nullptr));
  ::_exit(127);
}

inline void write_whole(int fd, const char* bytes, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, bytes, size);
    if (n <= 0) return;
    bytes += n;
    size -= static_cast<size_t>(n);
  }
}

// Writes the server's answer lines in `pending` that are whole, each made
// `reply_bytes` long (its line break left out) when it is shorter.
inline void write_padded_lines(std::string& pending, size_t reply_bytes) {
  size_t start = 0, nl;
  std::string out;
  while ((nl = pending.find('\n', start)) != std::string::npos) {
    out.append(pending, start, nl - start);
    if (nl - start < reply_bytes) out.append(reply_bytes - (nl - start), ' ');
    out.push_back('\n');
    start = nl + 1;
  }
  pending.erase(0, start);
  write_whole(1, out.data(), out.size());
}

// In a relay (a child of the benchmark that ends with it): the server
// started below it, `to[1]` its input and `from[0]` its output.
inline void start_server_below(int (&to)[2], int (&from)[2]) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  ::close_range(3, ~0U, 0);  // the benchmark's other pipes stay its own
  if (::pipe2(to, O_CLOEXEC) != 0 || ::pipe2(from, O_CLOEXEC) != 0) ::_exit(127);
  if (::fork() == 0) {
    ::dup2(to[0], 0);
    ::dup2(from[1], 1);
    exec_bare_server();
  }
  ::close(to[0]);
  ::close(from[1]);
}

// The relay, in a child of the benchmark that runs no program of its own:
// the server below it, and whatever arrives on either side copied across
// until one side ends; with `reply_bytes`, each answer line made that long.
// Reads whichever side has bytes, the benchmark's (0, standard input) or
// the server's (1), and hands each piece to `take(side, bytes)`, until one
// side ends (the server ends with this process).
template <class Take>
[[noreturn]] void relay_pieces(int from_server, Take take) {
  pollfd sides[2] = {{0, POLLIN, 0}, {from_server, POLLIN, 0}};
  char chunk[65536];
  while (true) {
    if (::poll(sides, 2, -1) < 0) {
      if (errno == EINTR) continue;
      ::_exit(1);
    }
    for (int i = 0; i < 2; ++i) {
      if (sides[i].revents == 0) continue;
      const ssize_t n = ::read(sides[i].fd, chunk, sizeof chunk);
      if (n <= 0) ::_exit(0);
      take(i, std::string_view(chunk, static_cast<size_t>(n)));
    }
  }
}

[[noreturn]] inline void run_relay(size_t reply_bytes = 0) {
  int to[2], from[2];
  start_server_below(to, from);
  std::string answers;
  relay_pieces(from[0], [&](int side, std::string_view bytes) {
    if (side == 1 && reply_bytes > 0) {
      answers.append(bytes);
      write_padded_lines(answers, reply_bytes);
    } else {
      write_whole(side == 0 ? to[1] : 1, bytes.data(), bytes.size());
    }
  });
}

// The session's start: "initialize" (id 1) and its notification.
inline constexpr std::string_view kInitializeLine =
    R"({"id":1,"jsonrpc":"2.0","method":"initialize","params":{"capabilities":{},"clientInfo":{"name":"Zarvo","version":"0.1.0"},"protocolVersion":"2024-11-05"}})"
    "\n";
inline constexpr std::string_view kInitializedLine =
    R"({"jsonrpc":"2.0","method":"notifications/initialized","params":{}})"
    "\n";

// Runs "initialize" and its notification on the server's pipes; false when
// the server ends first.
inline bool start_session_on(int to_server, int from_server, std::string& pending) {
  write_whole(to_server, kInitializeLine.data(), kInitializeLine.size());
  char chunk[65536];
  while (true) {
    const size_t nl = pending.find('\n');
    if (nl != std::string::npos) {
      // The answer's line (the only message with an id this early).
      const bool answered = pending.substr(0, nl).find("\"id\":1") != std::string::npos;
      pending.erase(0, nl + 1);
      if (answered) break;
      continue;
    }
    const ssize_t n = ::read(from_server, chunk, sizeof chunk);
    if (n <= 0) return false;
    pending.append(chunk, static_cast<size_t>(n));
  }
  write_whole(to_server, kInitializedLine.data(), kInitializedLine.size());
  return true;
}

// The parsing relay, in a child of the benchmark: the server below it with
// its session started, then each request line of the channel's form
// ({"id","cmd","args":{"channel","payload":{"method","params"}}}) read as
// JSON and sent as the server's request, and each answer read as JSON and
// written back as the channel's reply: `capabilities` and `session` are the
// texts of those members of a reply the channel gave. Read and written as
// the program reads and writes its lines (its quick reader, its compact
// writer).
[[noreturn]] inline void run_parsing_relay(const std::string& capabilities, const std::string& session) {
  int to[2], from[2];
  start_server_below(to, from);
  std::string requests, answers;
  if (!start_session_on(to[1], from[0], answers)) ::_exit(1);
  std::map<uint64_t, Json> callers;
  uint64_t next_id = 2;
  relay_pieces(from[0], [&](int side, std::string_view bytes) {
    std::string& pending = side == 0 ? requests : answers;
    pending.append(bytes);
    size_t start = 0, nl;
    std::string out;
    while ((nl = pending.find('\n', start)) != std::string::npos) {
      const std::string_view line(pending.data() + start, nl - start);
      std::optional<Json> plain = parse_plain_json(line);
      Json message = plain ? std::move(*plain) : Json::parse(line, nullptr, false);
      start = nl + 1;
      if (!message.is_object()) continue;
      if (side == 0) {
        const Json& payload = message["args"]["payload"];
        const uint64_t id = next_id++;
        callers[id] = message["id"];
        write_json_compact(
            out, Json{{"id", id}, {"jsonrpc", "2.0"}, {"method", payload["method"]}, {"params", payload["params"]}});
        out += '\n';
        continue;
      }
      auto id = message.find("id");
      if (id == message.end() || !id->is_number_unsigned()) continue;
      auto caller = callers.find(id->get<uint64_t>());
      if (caller == callers.end()) continue;
      out += "{\"id\":";
      write_json_compact(out, caller->second);
      out += ",\"ok\":true,\"value\":{\"capabilities\":";
      out += capabilities;
      out += ",\"response\":";
      write_json_compact(out, message);
      out += ",\"session\":";
      out += session;
      out += ",\"success\":true}}\n";
      callers.erase(caller);
    }
    pending.erase(0, start);
    write_whole(side == 0 ? to[1] : 1, out.data(), out.size());
  });
}

// The everything server on pipes of its own, or behind a relay.
struct BareServer {
  pid_t pid = -1;
  int in = -1;
  int out = -1;
  std::string buffer;

  // `reply_bytes` (through a relay only): each answer line made that long.
  explicit BareServer(bool through_relay = false, size_t reply_bytes = 0) {
    start_child([&] {
      if (through_relay) run_relay(reply_bytes);
      exec_bare_server();
    });
  }
  // Behind a parsing relay that answers with these members of the channel's reply.
  BareServer(const std::string& capabilities, const std::string& session) {
    start_child([&] { run_parsing_relay(capabilities, session); });
  }
  ~BareServer() {
    ::close(in);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(out);
  }
  // Runs `child` in a child process whose standard input and output are
  // this side's two pipes.
  template <class Child>
  void start_child(Child child) {
    int to[2], from[2];
    // Close-on-exec, so that no process started later holds these pipes.
    if (::pipe2(to, O_CLOEXEC) != 0 || ::pipe2(from, O_CLOEXEC) != 0) return;
    pid = ::fork();
    if (pid == 0) {
      ::dup2(to[0], 0);
      ::dup2(from[1], 1);
      child();
      ::_exit(127);
    }
    ::close(to[0]);
    ::close(from[1]);
    in = to[1];
    out = from[0];
  }
  void write_line(const std::string& line) { (void)!::write(in, line.data(), line.size()); }
  // Lines until one holds `a` or `b`.
  bool read_line_with(const std::string& a, const std::string& b) {
    char chunk[65536];
    while (true) {
      size_t nl;
      while ((nl = buffer.find('\n')) != std::string::npos) {
        const std::string line = buffer.substr(0, nl);
        buffer.erase(0, nl + 1);
        if (line.find(a) != std::string::npos || line.find(b) != std::string::npos) return true;
      }
      const ssize_t n = ::read(out, chunk, sizeof chunk);
      if (n <= 0) return false;
      buffer.append(chunk, static_cast<size_t>(n));
    }
  }
};

// Starts the session the bare loop uses: "initialize" and its notification.
inline bool start_bare_session(BareServer& server) {
  server.write_line(std::string(kInitializeLine));
  if (!server.read_line_with("\"id\":1,", "\"id\":1}")) return false;
  server.write_line(std::string(kInitializedLine));
  return true;
}

// One echo on the bare pipe: the request line, then lines until its answer.
inline bool bare_echo(BareServer& server, uint64_t id) {
  const std::string n = std::to_string(id);
  server.write_line(R"({"id":)" + n +
                    R"(,"jsonrpc":"2.0","method":"tools/call","params":{"arguments":{"message":"hi"},"name":"echo"}})"
                    "\n");
  return server.read_line_with("\"id\":" + n + ",", "\"id\":" + n + "}");
}

}  // namespace zarvo
