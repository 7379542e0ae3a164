// The everything MCP server of the tests' fixtures on a bare pipe, the
// reference the MCP benchmarks measure against: "initialize", then one
// "tools/call" of its echo tool at a time, each answer read line by line.
#pragma once

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <string>

namespace zarvo {

// The server's script (ZARVO_MCP_FIXTURES names the fixtures' folder).
inline const std::string kServer =
    std::string(ZARVO_MCP_FIXTURES) + "/node_modules/@modelcontextprotocol/server-everything/dist/index.js";

// The everything server on pipes of its own.
struct BareServer {
  pid_t pid = -1;
  int in = -1;
  int out = -1;
  std::string buffer;

  BareServer() {
    int to[2], from[2];
    // Close-on-exec, so that no process started later holds these pipes.
    if (::pipe2(to, O_CLOEXEC) != 0 || ::pipe2(from, O_CLOEXEC) != 0) return;
    pid = ::fork();
    if (pid == 0) {
      ::dup2(to[0], 0);
      ::dup2(from[1], 1);
      int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 2);
      ::execlp("node", "node", kServer.c_str(), "stdio", static_cast<char*>(nullptr));
      ::_exit(127);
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
