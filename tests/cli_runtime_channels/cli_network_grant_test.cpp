// A command granted the network shares the machine's: it reaches a page on
// 127.0.0.1, but cannot listen on a loopback port where a local server (an
// approved HTTP MCP server that is down) is expected, so nothing the model
// runs can answer in that server's place and take its token.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>

#include "cli_channel_calls.h"
#include "cli_runtime/cli_store.h"
#include "commands/cli_runtime/cli_views.h"
#include "support/counting_listener.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

// A loopback port nothing listens on now.
int free_loopback_port() {
  const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  const bool bound = ::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 &&
                     ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
  ::close(fd);
  return bound ? ntohs(address.sin_port) : 0;
}

TEST(CliNetworkGrant, ReachesOutButNeverListensOnTheMachinesLoopback) {
  testing::TempEnv env;
  testing::ScopedVariables variables;
  variables.set("SHELL", "/bin/sh");
  std::unique_ptr<AppState> state = testing::make_test_app_state(env, Json::object());
  const std::string root = current_workspace_root(*state).value();
  const testing::CountingListener listener;
  const int expected_port = free_loopback_port();
  ASSERT_GT(expected_port, 0);
  const std::string code =
      "import socket, sys\n"
      "s = socket.socket(); s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)\n"
      "s.bind(('127.0.0.1', " +
      std::to_string(expected_port) +
      "))\n"
      "try:\n    s.listen(); print('LISTENING')\nexcept OSError: print('LISTEN-REFUSED')\n"
      "c = socket.create_connection(('127.0.0.1', " +
      std::to_string(listener.port()) +
      "))\n"
      "c.sendall(b'GET / HTTP/1.0\\r\\nHost: 127.0.0.1\\r\\n\\r\\n')\n"
      // The answer may come in more than one read (its head, then its body).
      "got = b''\n"
      "while True:\n"
      "    chunk = c.recv(4096)\n"
      "    if not chunk:\n"
      "        break\n"
      "    got += chunk\n"
      "print(got.decode().split('\\r\\n')[-1])\n";
  const Json payload = {{"argv", {"python3", "-I", "-c", code, listener.url()}}, {"cwd", root}, {"sessionId", "s-net"}};
  auto execute = [&] {
    auto answer = run_execute_channel(*state, payload, ChannelCaller::AgentTool);
    EXPECT_TRUE(answer.ok()) << answer.error();
    return answer.ok() ? *answer : Json();
  };
  Json waiting = execute();
  ASSERT_EQ(waiting["status"], "waiting-approval") << waiting.dump();
  testing::cli_done(*state, "cli-runtime:approve-escalation",
                    {{"escalationId", waiting["metadata"]["escalationId"]}, {"scope", "once"}});
  Json ran = execute();
  EXPECT_EQ(ran["status"], "completed") << ran.dump();
  EXPECT_EQ(ran["metadata"]["sandbox"]["allowNetwork"], true);
  const std::string out = ran["stdoutText"];
  EXPECT_NE(out.find("LISTEN-REFUSED"), std::string::npos) << ran.dump();
  EXPECT_NE(out.find("listener-ok"), std::string::npos) << ran.dump();
  EXPECT_EQ(listener.hits(), 1);
  testing::wait_background_runs_end();
}

}  // namespace
}  // namespace zarvo
