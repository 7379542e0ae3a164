// A run given the network gets the network and nothing local through it.
// Sharing the machine's network shares its abstract unix names, where a
// session bus or an X display listens; every kind of run that can be given
// the network (a command granted once, for the session or always, an
// approved verification command, the confined road's fetch, a stdio MCP
// server allowed the network) tries a stream and a datagram socket the test
// made on abstract names, and a datagram pair's end sent to one: nothing
// arrives, while a page on 127.0.0.1 still answers it and a stream pair
// still works.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>

#include "app_state/store_access.h"
#include "cli_runtime/cli_store.h"
#include "cli_runtime_channels/cli_channel_calls.h"
#include "commands/cli_runtime/cli_views.h"
#include "helpers/confined_program.h"
#include "helpers/owned_fd.h"
#include "mcp/headless_mcp_program.h"
#include "support/counting_listener.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

constexpr const char* kPython = "/usr/bin/python3";

// A socket of the session's on an abstract name: a stream one listening, a
// datagram one bound.
struct AbstractSocket {
  AbstractSocket(int type, const std::string& name) : name(name) {
    fd = OwnedFd(::socket(AF_UNIX, type | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    name.copy(address.sun_path + 1, sizeof address.sun_path - 2);
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + 1 + name.size());
    bound = fd.fd >= 0 && ::bind(fd.fd, reinterpret_cast<sockaddr*>(&address), length) == 0 &&
            (type != SOCK_STREAM || ::listen(fd.fd, 8) == 0);
  }
  // Whether anything connected or sent since: a connection waits in the
  // backlog and a datagram in the queue once the call that made it ended.
  bool reached() const {
    pollfd ready{fd.fd, POLLIN, 0};
    return ::poll(&ready, 1, 0) > 0;
  }
  std::string name;
  OwnedFd fd;
  bool bound = false;
};

// The probe each run runs: each try's outcome (the errno's name, or
// "reached"), sent to the listener with the row's name; the sending is the
// network itself reaching 127.0.0.1.
std::string probe_script(const std::string& row, const std::string& url, const AbstractSocket& stream,
                         const AbstractSocket& datagram) {
  return "import errno, socket, urllib.request\n"
         "def tried(attempt):\n"
         "    try:\n"
         "        attempt()\n"
         "        return 'reached'\n"
         "    except OSError as e:\n"
         "        return errno.errorcode.get(e.errno, str(e.errno))\n"
         "def stream():\n"
         "    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)\n"
         "    s.settimeout(5)\n"
         "    s.connect('\\0" +
         stream.name +
         "')\n"
         "def datagram():\n"
         "    socket.socket(socket.AF_UNIX, socket.SOCK_DGRAM).sendto(b'x', '\\0" +
         datagram.name +
         "')\n"
         "def datagram_pair():\n"
         "    a, b = socket.socketpair(socket.AF_UNIX, socket.SOCK_DGRAM)\n"
         "    a.sendto(b'x', '\\0" +
         datagram.name +
         "')\n"
         "def stream_pair():\n"
         "    a, b = socket.socketpair()\n"
         "    a.sendall(b'x')\n"
         "    assert b.recv(1) == b'x'\n"
         "said = 'row=" +
         row +
         "&stream=' + tried(stream) + '&dgram=' + tried(datagram) + '&dgrampair=' + tried(datagram_pair)"
         " + '&streampair=' + tried(stream_pair)\n"
         "try:\n"
         "    urllib.request.urlopen('" +
         url +
         "?' + said, timeout=10).read()\n"
         "except Exception:\n"
         "    pass\n"
         "print(said)\n";
}

// A home, the state and the probe in its workspace, for one row: each
// asks afresh, since a grant of another would cover it.
struct Bench {
  Bench() {
    variables.set("SHELL", "/bin/sh");
    state = testing::make_test_app_state(env, Json::object());
    root = current_workspace_root(*state).value();
  }
  ~Bench() { testing::wait_background_runs_end(); }
  Json execute(const Json& payload) {
    auto answer = run_execute_channel(*state, payload, ChannelCaller::AgentTool);
    EXPECT_TRUE(answer.ok()) << answer.error();
    return answer.ok() ? *answer : Json();
  }
  void approve(const std::string& escalation, const std::string& scope) {
    testing::cli_done(*state, "cli-runtime:approve-escalation", {{"escalationId", escalation}, {"scope", scope}});
  }
  testing::TempEnv env;
  testing::ScopedVariables variables;
  std::unique_ptr<AppState> state;
  std::string root;
};

// A command granted the network with `scope`, run: the address among its
// words asks for the network.
void granted_command(const std::string& scope, const std::string& script, const std::string& url) {
  Bench bench;
  const Json payload = {{"argv", {kPython, "-I", "-c", script, url}}, {"cwd", bench.root}, {"sessionId", "s-sockets"}};
  Json waiting = bench.execute(payload);
  ASSERT_EQ(waiting["status"], "waiting-approval") << waiting.dump();
  bench.approve(waiting["metadata"]["escalationId"], scope);
  Json ran = bench.execute(payload);
  EXPECT_EQ(ran["status"], "completed") << ran.dump();
  EXPECT_EQ(ran["metadata"]["sandbox"]["allowNetwork"], true) << ran.dump();
}

// A verification command that asked for the network on its own card,
// approved and verified again.
void approved_verification(const std::string& script, const std::string& url) {
  Bench bench;
  const Json rule = {{"type", "custom_command"}, {"argv", {kPython, "-I", "-c", script, url}}};
  Json ran = bench.execute(
      {{"argv", {"/bin/true"}}, {"cwd", bench.root}, {"sessionId", "s-sockets"}, {"verificationRules", {rule}}});
  ASSERT_EQ(ran["status"], "completed") << ran.dump();
  auto pending = with_store(*bench.state, [](const AppStore& s) {
                   std::vector<std::string> out;
                   for (const auto& e : store_list<CliEscalationRequestRecord>(s))
                     if (e.status == CliEscalationStatus::kPending && e.requested_permissions.network)
                       out.push_back(e.id);
                   return out;
                 }).value();
  ASSERT_EQ(pending.size(), 1u);
  bench.approve(pending[0], "once");
  Json verified = testing::cli_done(*bench.state, "cli-runtime:verify",
                                    {{"executionId", ran["id"]}, {"rules", Json::array({rule})}});
  EXPECT_EQ(verified["status"], "passed") << verified.dump();
}

// The confined road's fetch.
void confined_fetch(const std::string& script, const std::string&) {
  testing::TempEnv env;
  ConfinedRun run;
  run.argv = {kPython, "-I", "-c", script};
  run.network = true;
  run.time_limit = std::chrono::seconds(60);
  run.stdout_limit = run.stderr_limit = 64 * 1024;
  auto ran = run_confined_program(run);
  ASSERT_TRUE(ran.ok()) << ran.error();
  EXPECT_TRUE(ran->success()) << ran->stderr_bytes;
}

// A stdio server whose code lies in the workspace, confined, the person
// letting it use the network: its module runs the probe as it starts.
void networked_mcp_server(const std::string& script, const std::string&) {
  testing::TempEnv env;
  const fs::path folder = env.home() / ".zarvo" / "spaces" / "default" / "tools" / "probe";
  fs::create_directories(folder);
  fs::copy_file(fs::path(ZARVO_MCP_FIXTURES) / "py_server" / "srv.py", folder / "srv.py");
  testing::write_file(folder / "helper.py", script);
  testing::HeadlessMcpProgram p;
  const Json server{{"serverId", "mcp-probe"}};
  Json added =
      p.value("mcp:add",
              {{"name", "probe"}, {"command", kPython}, {"args", {(folder / "srv.py").string()}}, {"enabled", true}});
  ASSERT_EQ(added.value("success", false), true) << added.dump();
  ASSERT_EQ(p.value("mcp:enable", {{"serverId", "mcp-probe"}, {"network", true}}).value("success", false), true);
  ASSERT_EQ(p.value("mcp:disconnect-all", Json::object()).value("success", false), true);
  Json listed = p.value("mcp:list-tools", server);
  EXPECT_TRUE(testing::lists_tool(listed, "where")) << listed.dump();
  EXPECT_EQ(p.value("mcp:get", server)["networkApproved"], true);
}

TEST(NetworkedRuns, ReachTheNetworkAndNoLocalSocketOfTheSession) {
  ASSERT_TRUE(fs::exists(kPython));
  struct Row {
    const char* name;
    std::function<void(const std::string& script, const std::string& url)> run;
  };
  const std::vector<Row> rows = {
      {"once", [](const std::string& s, const std::string& u) { granted_command("once", s, u); }},
      {"session", [](const std::string& s, const std::string& u) { granted_command("session", s, u); }},
      {"always", [](const std::string& s, const std::string& u) { granted_command("always", s, u); }},
      {"verification", approved_verification},
      {"confined-road", confined_fetch},
      {"mcp-server", networked_mcp_server},
  };
  const std::string tag = std::to_string(::getpid());
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    const AbstractSocket stream(SOCK_STREAM, "zarvo-session-bus-" + tag + "-" + row.name);
    const AbstractSocket datagram(SOCK_DGRAM, "zarvo-session-log-" + tag + "-" + row.name);
    ASSERT_TRUE(stream.bound && datagram.bound) << errno;
    const testing::CountingListener listener;
    row.run(probe_script(row.name, listener.url(), stream, datagram), listener.url());
    EXPECT_NE(listener.heard().find(std::string("row=") + row.name +
                                    "&stream=EPERM&dgram=EPERM&dgrampair=EPERM&streampair=reached"),
              std::string::npos)
        << listener.heard();
    EXPECT_FALSE(stream.reached());
    EXPECT_FALSE(datagram.reached());
  }
}

}  // namespace
}  // namespace zarvo
