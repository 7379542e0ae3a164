// The MCP channels through `zarvo --headless`: a server added, probed and
// called, then the program's exit ends the server's process; no env value
// reaches a log. A server that stops reading its input while it pings holds
// neither a call past its limit nor the exit; the helpers a server starts,
// also those that leave its session, end with a disconnect and with the
// program.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <fstream>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include "support/headless_child.h"
#include "support/headless_session.h"
#include "support/process_state.h"
#include "support/temp_env.h"

extern char** environ;

namespace zarvo {
namespace {

const std::string kFixtures = ZARVO_MCP_FIXTURES;

// Every process below `pid` now, read from each thread's children in /proc.
std::set<pid_t> descendants_of(pid_t pid) {
  std::set<pid_t> found;
  std::vector<pid_t> pending{pid};
  while (!pending.empty()) {
    const pid_t at = pending.back();
    pending.pop_back();
    std::error_code error;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(at) + "/task", error)) {
      std::istringstream children(testing::read_proc_file((task.path() / "children").string()));
      for (pid_t child; children >> child;)
        if (found.insert(child).second) pending.push_back(child);
    }
  }
  return found;
}

// The exit status once the program has ended, or none when it still runs
// after `limit` (then it is killed).
std::optional<int> exit_within(pid_t pid, std::chrono::seconds limit) {
  const auto until = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() >= until) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return std::nullopt;
    }
    ::usleep(10000);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(McpHeadless, AddTestCallAndExit) {
  testing::TempEnv env;
  const auto marker = env.root() / "trial-marker";
  const std::string secret = "env-value-9f31c";
  testing::HeadlessSession zarvo(ZARVO_PROGRAM);
  const Json added =
      testing::reply_value(zarvo.invoke(1, "mcp:add",
                                        Json{{"name", "trial"},
                                             {"command", "node"},
                                             {"args", {kFixtures + "/trial_server.mjs"}},
                                             {"env", {{"TRIAL_MARKER", marker.string()}, {"TRIAL_SECRET", secret}}},
                                             {"enabled", true}}));
  EXPECT_EQ(added["mode"], "add");
  const Json tested = testing::reply_value(zarvo.invoke(2, "mcp:test", Json{{"serverId", "trial"}}));
  EXPECT_EQ(tested["message"], "连接成功");
  EXPECT_EQ(tested["detail"], "initialized trial (2024-11-05) · tools 8 · resources 0 · templates 0 · persistent");
  const Json called =
      testing::reply_value(zarvo.invoke(3, "mcp:call",
                                        Json{{"serverId", "trial"},
                                             {"method", "tools/call"},
                                             {"params", {{"name", "echo"}, {"arguments", {{"message", "hi"}}}}}}));
  EXPECT_EQ(called["response"]["result"]["content"][0]["text"], "Echo: hi");
  EXPECT_EQ(zarvo.finish(), 0);

  std::ifstream in(marker);
  std::string line;
  ASSERT_TRUE(std::getline(in, line));
  const pid_t server = static_cast<pid_t>(std::stol(line.substr(line.find(' ') + 1)));
  EXPECT_NE(::kill(server, 0), 0) << "the server outlived the program";

  for (const auto& entry : std::filesystem::recursive_directory_iterator(env.app_data())) {
    if (!entry.is_regular_file() || entry.path().extension() == ".json") continue;
    EXPECT_EQ(testing::read_file(entry.path()).find(secret), std::string::npos) << entry.path();
  }
}

// With a session of the everything server open, the end of the program's
// input ends the program and every process below it, also when the test
// started another program after it (as the MCP benches start their bare
// server), which must hold none of its pipes.
TEST(McpHeadless, TheEndOfInputEndsTheProgramAndAServerWhoseSessionIsOpen) {
  testing::TempEnv env;
  testing::HeadlessChild child = testing::start_headless(ZARVO_PROGRAM);
  ASSERT_NE(child.pid, 0);
  pid_t later = 0;
  char sleep_name[] = "sleep", sleep_time[] = "60";
  char* sleep_argv[] = {sleep_name, sleep_time, nullptr};
  ASSERT_EQ(::posix_spawnp(&later, "sleep", nullptr, nullptr, sleep_argv, environ), 0);
  const std::string server = kFixtures + "/node_modules/@modelcontextprotocol/server-everything/dist/index.js";
  const Json added =
      testing::ask_channel(
          child, 1, "mcp:add",
          Json{{"name", "everything"}, {"command", "node"}, {"args", {server, "stdio"}}, {"enabled", true}})
          .reply;
  const std::string id = added.value("value", Json::object()).value("server", Json::object()).value("id", "");
  ASSERT_FALSE(id.empty()) << added;
  const Json called = testing::ask_channel(child, 2, "mcp:call",
                                           Json{{"serverId", id},
                                                {"method", "tools/call"},
                                                {"params", {{"name", "echo"}, {"arguments", {{"message", "hi"}}}}}})
                          .reply;
  ASSERT_EQ(called["value"]["response"]["result"]["content"][0]["text"], "Echo: hi") << called;
  const std::set<pid_t> below = descendants_of(child.pid);
  ASSERT_FALSE(below.empty()) << "no server process below the program";

  ::close(child.in);
  // The output is read to its end, so no write of the program's end waits on it.
  std::thread drain([out = child.out] {
    char buffer[4096];
    while (::read(out, buffer, sizeof buffer) > 0) {
    }
  });
  const std::optional<int> code = exit_within(child.pid, std::chrono::seconds(30));
  ::kill(later, SIGKILL);
  ::waitpid(later, nullptr, 0);
  drain.join();
  ::close(child.out);
  EXPECT_EQ(code, std::optional<int>(0)) << "the program did not end after its input closed";
  for (pid_t pid : below) {
    EXPECT_TRUE(testing::wait_until_process_ends(pid)) << pid << " outlived the program";
    if (testing::process_runs(pid)) ::kill(pid, SIGKILL);
  }
}

// The trial server added with this tool time-out.
void add_trial(testing::HeadlessSession& zarvo, int timeout_ms) {
  testing::reply_value(zarvo.invoke(1, "mcp:add",
                                    Json{{"name", "trial"},
                                         {"command", "node"},
                                         {"args", {kFixtures + "/trial_server.mjs"}},
                                         {"toolTimeoutMs", timeout_ms},
                                         {"enabled", true}}));
}

// A call of the trial server's tool that never answers.
const Json kHangingCall{{"serverId", "trial"},
                        {"method", "tools/call"},
                        {"params", {{"name", "hang"}, {"arguments", Json::object()}}}};

// Call 2 (the hanging call) had no reply before the input ended, then its
// time-out's reply came before the exit.
void expect_answered_only_at_the_end(testing::HeadlessSession& zarvo, const std::string& timed_out) {
  for (const Json& line : zarvo.lines())
    EXPECT_NE(line.value("id", Json()), Json(2)) << "the waiting call answered first";
  EXPECT_EQ(zarvo.finish(), 0);
  const auto answered = std::find_if(zarvo.lines().begin(), zarvo.lines().end(),
                                     [](const Json& line) { return line.value("id", Json()) == Json(2); });
  ASSERT_NE(answered, zarvo.lines().end()) << "the waiting call was not answered before the exit";
  EXPECT_NE(json_compact_text(*answered).find(timed_out), std::string::npos) << json_compact_text(*answered);
}

// The input is read on while a call waits for its server: calls sent after
// it are answered first, and the end of the input still waits for its answer.
TEST(McpHeadless, ACallThatWaitsHoldsNeitherTheCallsAfterItNorItsAnswerAtTheEnd) {
  testing::TempEnv env;
  testing::HeadlessSession zarvo(ZARVO_PROGRAM);
  add_trial(zarvo, 3000);
  zarvo.call(2, "mcp:call", kHangingCall);
  for (int id = 3; id <= 5; ++id) zarvo.call(id, "app:get-version", Json::object());
  for (int id = 3; id <= 5; ++id) EXPECT_EQ(testing::reply_value(zarvo.reply(id)), Json(ZARVO_VERSION)) << id;
  expect_answered_only_at_the_end(zarvo, "MCP call `tools/call` timed out after 3000ms");
}

// Lines that come in one piece with a call that waits for its server are
// each answered while it waits, and so is a line sent after them: the jobs
// that read the input take the lines already read before they wait for more.
TEST(McpHeadless, LinesThatComeInOnePieceWithAWaitingCallAreAnsweredWhileItWaits) {
  testing::TempEnv env;
  testing::HeadlessSession zarvo(ZARVO_PROGRAM);
  add_trial(zarvo, 5000);
  std::vector<std::tuple<int, std::string, Json>> piece{{2, "mcp:call", kHangingCall}};
  for (int id = 3; id <= 5; ++id) piece.emplace_back(id, "app:get-version", Json::object());
  zarvo.call_together(piece);
  for (int id = 3; id <= 5; ++id) EXPECT_EQ(testing::reply_value(zarvo.reply(id)), Json(ZARVO_VERSION)) << id;
  zarvo.call(6, "app:get-version", Json::object());
  EXPECT_EQ(testing::reply_value(zarvo.reply(6)), Json(ZARVO_VERSION));
  expect_answered_only_at_the_end(zarvo, "MCP call `tools/call` timed out after 5000ms");
}

TEST(McpHeadless, AServerThatStopsReadingWhilePingingHoldsNoCallAndNotTheExit) {
  testing::TempEnv env;
  testing::HeadlessSession zarvo(ZARVO_PROGRAM);
  // Its pings' answers fill its input: a call then waits only its own limit.
  testing::reply_value(zarvo.invoke(1, "mcp:add",
                                    Json{{"name", "burst"},
                                         {"command", "node"},
                                         {"args", {kFixtures + "/ping_flood_server.mjs"}},
                                         {"env", {{"PING_BURST", "20000"}}},
                                         {"startupTimeoutMs", 2000},
                                         {"toolTimeoutMs", 2000},
                                         {"enabled", true}}));
  zarvo.call(2, "mcp:test", Json{{"serverId", "burst"}});
  ASSERT_FALSE(zarvo.reply(2).is_null()) << "mcp:test gave no answer";
  zarvo.call(3, "mcp:call",
             Json{{"serverId", "burst"},
                  {"method", "tools/call"},
                  {"params", {{"name", "any"}, {"arguments", Json::object()}}}});
  const Json called = zarvo.reply(3);
  ASSERT_FALSE(called.is_null()) << "mcp:call gave no answer";
  EXPECT_NE(json_compact_text(called).find("MCP call `tools/call` timed out after 2000ms"), std::string::npos)
      << json_compact_text(called);

  // Pings without end: the server is disconnected once it has left too much
  // unread, well before the call's limit.
  testing::reply_value(zarvo.invoke(4, "mcp:add",
                                    Json{{"name", "flood"},
                                         {"command", "node"},
                                         {"args", {kFixtures + "/ping_flood_server.mjs"}},
                                         {"startupTimeoutMs", 300000},
                                         {"enabled", true}}));
  zarvo.call(5, "mcp:test", Json{{"serverId", "flood"}});
  const Json flooded = zarvo.reply(5, std::chrono::seconds(120));
  ASSERT_FALSE(flooded.is_null()) << "mcp:test gave no answer";
  const Json value = testing::reply_value(flooded);
  EXPECT_EQ(value["success"], false);
  EXPECT_NE(value["message"].get<std::string>().find("MCP server `flood` does not read its input"), std::string::npos)
      << value["message"];
  EXPECT_EQ(zarvo.finish(), 0);
}

TEST(McpHeadless, HelpersThatLeaveTheServerEndWithADisconnectAndWithTheProgram) {
  testing::TempEnv env;
  const auto pid_file = env.root() / "detached-pids";
  testing::HeadlessSession zarvo(ZARVO_PROGRAM);
  testing::reply_value(zarvo.invoke(1, "mcp:add",
                                    Json{{"name", "detaching"},
                                         {"command", "node"},
                                         {"args", {kFixtures + "/detaching_server.mjs"}},
                                         {"env", {{"DETACH_PIDS", pid_file.string()}}},
                                         {"enabled", true}}));
  EXPECT_EQ(testing::reply_value(zarvo.invoke(2, "mcp:test", Json{{"serverId", "detaching"}}))["success"], true);
  const std::vector<pid_t> first = testing::read_pid_lines(pid_file);
  ASSERT_EQ(first.size(), 2u);
  for (pid_t pid : first) EXPECT_TRUE(testing::process_runs(pid)) << pid;
  testing::reply_value(zarvo.invoke(3, "mcp:disconnect-all", Json::object()));
  for (pid_t pid : first) EXPECT_TRUE(testing::wait_until_process_ends(pid)) << pid << " outlived the disconnect";

  EXPECT_EQ(testing::reply_value(zarvo.invoke(4, "mcp:test", Json{{"serverId", "detaching"}}))["success"], true);
  const std::vector<pid_t> all = testing::read_pid_lines(pid_file);
  ASSERT_EQ(all.size(), 4u);
  EXPECT_EQ(zarvo.finish(), 0);
  for (size_t i = 2; i < all.size(); ++i)
    EXPECT_TRUE(testing::wait_until_process_ends(all[i])) << all[i] << " outlived the program";
  for (pid_t pid : all) {
    if (testing::process_runs(pid)) ::kill(pid, SIGKILL);
  }
}

}  // namespace
}  // namespace zarvo
