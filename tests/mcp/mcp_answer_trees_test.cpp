// The everything server's own answer lines, read straight from its output:
// the bounded parse (the quick reader first) gives each the full parser's
// tree, down to the type of every number, over a table of real requests.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "json/json_parse.h"
#include "support/json_same_tree.h"
#include "json/json_plain_parse.h"

namespace zarvo {
namespace {

const std::string kServer =
    std::string(ZARVO_MCP_FIXTURES) + "/node_modules/@modelcontextprotocol/server-everything/dist/index.js";

using testing::same_tree;

// The server on two pipes; answer lines read whole.
class RawServer {
 public:
  RawServer() {
    int to[2], from[2];
    if (::pipe(to) != 0 || ::pipe(from) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(to[0], 0);
      ::dup2(from[1], 1);
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, 2);
      ::execlp("node", "node", kServer.c_str(), "stdio", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(to[0]);
    ::close(from[1]);
    in_ = to[1];
    out_ = from[0];
  }
  ~RawServer() {
    ::close(in_);
    ::kill(pid_, SIGKILL);
    ::waitpid(pid_, nullptr, 0);
    ::close(out_);
  }

  void send(const Json& message) {
    const std::string line = message.dump() + "\n";
    ASSERT_EQ(::write(in_, line.data(), line.size()), static_cast<ssize_t>(line.size()));
  }

  // The next line that answers `id` (notifications and the server's own
  // requests in between are skipped); empty when the output ended.
  std::string answer(uint64_t id) {
    while (true) {
      size_t nl;
      while ((nl = buffer_.find('\n')) != std::string::npos) {
        std::string line = buffer_.substr(0, nl);
        buffer_.erase(0, nl + 1);
        const Json message = Json::parse(line, nullptr, false);
        if (!message.is_discarded() && message.is_object() && !message.contains("method") &&
            message.value("id", Json()) == id)
          return line;
      }
      char chunk[65536];
      const ssize_t n = ::read(out_, chunk, sizeof chunk);
      if (n <= 0) return "";
      buffer_.append(chunk, static_cast<size_t>(n));
    }
  }

 private:
  pid_t pid_ = -1;
  int in_ = -1;
  int out_ = -1;
  std::string buffer_;
};

TEST(McpAnswerTrees, RealAnswersParseToTheFullParsersTrees) {
  RawServer server;
  const Json initialize{{"jsonrpc", "2.0"},
                        {"id", 1},
                        {"method", "initialize"},
                        {"params",
                         {{"protocolVersion", "2024-11-05"},
                          {"capabilities", Json::object()},
                          {"clientInfo", {{"name", "Zarvo"}, {"version", "0.1.0"}}}}}};
  server.send(initialize);
  std::vector<std::string> lines{server.answer(1)};
  server.send(Json{{"jsonrpc", "2.0"}, {"method", "notifications/initialized"}, {"params", Json::object()}});
  auto call = [](const std::string& tool, Json arguments) {
    return Json{{"name", tool}, {"arguments", std::move(arguments)}};
  };
  const std::vector<std::pair<std::string, Json>> requests = {
      {"tools/list", Json::object()},
      {"resources/list", Json::object()},
      {"resources/templates/list", Json::object()},
      {"prompts/list", Json::object()},
      {"ping", Json::object()},
      {"tools/call", call("echo", {{"message", "hi"}})},
      {"tools/call", call("echo", {{"message", "你好 \"世界\" 🚀\n\ttab \\ / \u007f"}})},
      {"tools/call", call("echo", {{"message", std::string(100000, 'x')}})},
      {"tools/call", call("get-sum", {{"a", 2}, {"b", 3}})},
      {"tools/call", call("get-sum", {{"a", -1.5}, {"b", 1e300}})},
      {"tools/call", call("get-tiny-image", Json::object())},
      {"tools/call", call("get-structured-content", {{"location", "New York"}})},
      {"tools/call", call("get-annotated-message", {{"messageType", "error"}, {"includeImage", true}})},
      {"tools/call", call("no-such-tool", Json::object())},
      {"no/such-method", Json::object()},
  };
  uint64_t id = 2;
  for (const auto& [method, params] : requests) {
    server.send(Json{{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", params}});
    lines.push_back(server.answer(id));
    ++id;
  }
  size_t quick = 0;
  for (const std::string& line : lines) {
    ASSERT_FALSE(line.empty()) << "the server ended";
    auto parsed = parse_bounded_json(line);
    ASSERT_TRUE(parsed.ok()) << parsed.error() << ": " << line.substr(0, 200);
    EXPECT_TRUE(same_tree(parsed.value(), Json::parse(line))) << line.substr(0, 200);
    if (parse_plain_json(line)) ++quick;
  }
  // Most answers are plain: the quick reader is what was compared.
  EXPECT_GE(quick, lines.size() / 2) << quick << " of " << lines.size();
}

}  // namespace
}  // namespace zarvo
