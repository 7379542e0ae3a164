// The everything MCP server of the tests' fixtures on a bare pipe, the
// reference the MCP benchmarks measure against: "initialize", then one
// "tools/call" of its echo tool at a time, each answer read line by line.
// Through a relay, the same server sits behind a process that only copies
// bytes between its pipes and the server's: the least any program in the
// middle of the pipe adds (two more pipe hops, each a wake-up). A relay that
// also makes each answer line as long as a given reply (blanks before its
// line break) is the least a program in the middle adds when its reply
// carries more than the server's answer.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <string>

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

// The relay, in a child of the benchmark that runs no program of its own:
// the server below it, and whatever arrives on either side copied across
// until one side ends; with `reply_bytes`, each answer line made that long.
[[noreturn]] inline void run_relay(size_t reply_bytes = 0) {
  ::prctl(PR_SET_PDEATHSIG, SIGKILL);
  ::close_range(3, ~0U, 0);  // the benchmark's other pipes stay its own
  int to[2], from[2];
  if (::pipe2(to, O_CLOEXEC) != 0 || ::pipe2(from, O_CLOEXEC) != 0) ::_exit(127);
  if (::fork() == 0) {
    ::dup2(to[0], 0);
    ::dup2(from[1], 1);
    exec_bare_server();
  }
  ::close(to[0]);
  ::close(from[1]);
  pollfd sides[2] = {{0, POLLIN, 0}, {from[0], POLLIN, 0}};
  char chunk[65536];
  std::string answers;
  while (true) {
    if (::poll(sides, 2, -1) < 0) {
      if (errno == EINTR) continue;
      ::_exit(1);
    }
    for (int i = 0; i < 2; ++i) {
      if (sides[i].revents == 0) continue;
      const ssize_t n = ::read(sides[i].fd, chunk, sizeof chunk);
      if (n <= 0) ::_exit(0);  // the server ends with this process
      if (i == 1 && reply_bytes > 0) {
        answers.append(chunk, static_cast<size_t>(n));
        write_padded_lines(answers, reply_bytes);
      } else {
        write_whole(i == 0 ? to[1] : 1, chunk, static_cast<size_t>(n));
      }
    }
  }
}

// The everything server on pipes of its own, or behind a relay.
struct BareServer {
  pid_t pid = -1;
  int in = -1;
  int out = -1;
  std::string buffer;

  // `reply_bytes` (through a relay only): each answer line made that long.
  explicit BareServer(bool through_relay = false, size_t reply_bytes = 0) {
    int to[2], from[2];
    // Close-on-exec, so that no process started later holds these pipes.
    if (::pipe2(to, O_CLOEXEC) != 0 || ::pipe2(from, O_CLOEXEC) != 0) return;
    pid = ::fork();
    if (pid == 0) {
      ::dup2(to[0], 0);
      ::dup2(from[1], 1);
      if (through_relay) run_relay(reply_bytes);
      exec_bare_server();
    }
    ::close(to[0]);
    ::close(from[1]);
    in = to[1];
    out = from[0];
  }
  ~BareServer() {
    ::close(in);
    ::kill(pid, SIGKILL);
    ::waitpid(pid, nullptr, 0);
    ::close(out);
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
  server.write_line(
      R"({"id":1,"jsonrpc":"2.0","method":"initialize","params":{"capabilities":{},"clientInfo":{"name":"Zarvo","version":"0.1.0"},"protocolVersion":"2024-11-05"}})"
      "\n");
  if (!server.read_line_with("\"id\":1,", "\"id\":1}")) return false;
  server.write_line(R"({"jsonrpc":"2.0","method":"notifications/initialized","params":{}})" "\n");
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
