// Agent commands and stdio MCP servers through `zarvo --headless`, from
// outside: a fork loop ends at the process bound while the program goes on
// answering; nothing an unrestricted run or a server started (also in a
// session of its own) is left after a cancel, "mcp:disconnect-all", the
// program's orderly exit or its SIGKILL; and a variable of the program's
// environment reaches neither a command nor a server unless the user listed
// it.
#include <gtest/gtest.h>
#include <signal.h>

#include <filesystem>
#include <thread>

#include "json/json_write.h"
#include "support/headless_session.h"
#include "support/process_state.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::reply_value;

const std::string kFixtures = ZARVO_MCP_FIXTURES;

struct Program {
  testing::TempEnv env;
  testing::ScopedVariables variables;
  std::unique_ptr<testing::HeadlessSession> zarvo;
  int next_id = 1;

  explicit Program(std::vector<std::pair<const char*, std::string>> exported = {}) {
    for (const auto& [name, value] : exported) variables.set(name, value);
    zarvo = std::make_unique<testing::HeadlessSession>(ZARVO_PROGRAM);
  }
  Json ok(const std::string& channel, const Json& payload) {
    return reply_value(zarvo->invoke(next_id++, channel, payload));
  }
  Json raw(const std::string& channel, const Json& payload) { return zarvo->invoke(next_id++, channel, payload); }
};

bool wait_for_file(const fs::path& file) {
  for (int i = 0; i < 500 && !fs::exists(file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return fs::exists(file);
}

pid_t sleeper_in(const fs::path& file) {
  const auto pids = testing::read_pid_lines(file);
  return pids.size() == 1 ? pids[0] : 0;
}

TEST(CliBoundsProgram, AForkLoopEndsAtItsBoundWhileTheProgramAnswers) {
  Program p;
  p.ok("db:save-settings", {{"cli_runtime_max_processes", 64}});
  const std::string work = p.ok("cli-runtime:create-environment", Json::object())["rootPath"];
  const Json started =
      p.ok("cli-runtime:execute",
           {{"argv", {"sh", "-c", "while :; do sleep 1031.5 & done"}}, {"cwd", work}, {"usePty", true}});
  ASSERT_EQ(started["status"], "running") << started.dump();
  Json execution;
  for (int i = 0; i < 500; ++i) {
    // The program answers meanwhile.
    EXPECT_EQ(p.raw("app:get-version", Json::object()).value("ok", false), true);
    execution = p.ok("cli-runtime:poll-execution", {{"executionId", started["id"]}})["execution"];
    if (execution["status"] != "running") break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_EQ(execution["status"], "failed") << execution.dump();
  EXPECT_EQ(execution["metadata"]["limitExceeded"], "进程数超过上限") << execution.dump();
}

TEST(CliBoundsProgram, NothingAnUnrestrictedRunStartedOutlivesTheProgram) {
  for (const bool killed : {false, true}) {
    Program p;
    const fs::path pid_file = p.env.root() / "sleeper";
    const std::string work = p.ok("cli-runtime:create-environment", Json::object())["rootPath"];
    const Json started =
        p.ok("cli-runtime:execute",
             {{"argv", {"sh", "-c", testing::detached_sleeper_script(pid_file, "1032.5") + "; sleep 1032.6"}},
              {"cwd", work},
              {"executionMode", "unrestricted"},
              {"usePty", true}});
    ASSERT_EQ(started["status"], "running") << started.dump();
    ASSERT_TRUE(wait_for_file(pid_file));
    const pid_t sleeper = sleeper_in(pid_file);
    ASSERT_GT(sleeper, 0);
    if (killed) ::kill(p.zarvo->pid(), SIGKILL);
    p.zarvo->finish();
    EXPECT_TRUE(testing::wait_until_process_ends(sleeper)) << (killed ? "after SIGKILL" : "after the exit");
    if (testing::process_runs(sleeper)) ::kill(sleeper, SIGKILL);
  }
}

TEST(CliBoundsProgram, NothingAServerStartedOutlivesItsEndTheDisconnectOrTheProgram) {
  // A server that starts a sleeper in a session of its own and exits.
  {
    Program p;
    const fs::path pid_file = p.env.root() / "left";
    p.ok("mcp:add", {{"name", "leaver"},
                     {"command", "sh"},
                     {"args", {"-c", testing::detached_sleeper_script(pid_file, "1033.5") + "; exit 0"}},
                     {"startupTimeoutMs", 3000},
                     {"enabled", true}});
    p.raw("mcp:test", {{"serverId", "leaver"}});
    p.ok("mcp:disconnect-all", Json::object());
    ASSERT_TRUE(wait_for_file(pid_file));
    const pid_t sleeper = sleeper_in(pid_file);
    ASSERT_GT(sleeper, 0);
    EXPECT_TRUE(testing::wait_until_process_ends(sleeper)) << "outlived the exited server";
    if (testing::process_runs(sleeper)) ::kill(sleeper, SIGKILL);
  }
  // A server that lives, with helpers that left it, and the program killed.
  {
    Program p;
    const fs::path pid_file = p.env.root() / "detached";
    p.ok("mcp:add", {{"name", "detaching"},
                     {"command", "node"},
                     {"args", {kFixtures + "/detaching_server.mjs"}},
                     {"env", {{"DETACH_PIDS", pid_file.string()}}},
                     {"enabled", true}});
    EXPECT_EQ(p.ok("mcp:test", {{"serverId", "detaching"}})["success"], true);
    const std::vector<pid_t> helpers = testing::read_pid_lines(pid_file);
    ASSERT_EQ(helpers.size(), 2u);
    ::kill(p.zarvo->pid(), SIGKILL);
    p.zarvo->finish();
    for (pid_t pid : helpers) EXPECT_TRUE(testing::wait_until_process_ends(pid)) << pid << " outlived SIGKILL";
    for (pid_t pid : helpers)
      if (testing::process_runs(pid)) ::kill(pid, SIGKILL);
  }
}

TEST(CliBoundsProgram, AMarkerOfTheProgramsEnvironmentReachesNothingUnlessListed) {
  Program p(std::vector<std::pair<const char*, std::string>>{{"ZARVO_MARKER_TOKEN", "marker-value-5e2"}});
  const std::string work = p.ok("cli-runtime:create-environment", Json::object())["rootPath"];
  auto command_env = [&] {
    const Json ran = p.ok("cli-runtime:execute", {{"argv", {"env"}}, {"cwd", work}});
    EXPECT_EQ(ran["status"], "completed") << ran.dump();
    return ran["stdoutTail"].get<std::string>();
  };
  int server = 0;
  auto server_env = [&] {
    const fs::path out = p.env.root() / ("server-env-" + std::to_string(++server));
    const std::string name = "envdump" + std::to_string(server);
    p.ok("mcp:add",
         {{"name", name},
          {"command", "sh"},
          {"args",
           {"-c", "env > '" + out.string() + ".tmp'; mv '" + out.string() + ".tmp' '" + out.string() + "'; exit 0"}},
          {"env", {{"CONFIGURED_NAME", "configured-value"}}},
          {"startupTimeoutMs", 3000},
          {"enabled", true}});
    p.raw("mcp:test", {{"serverId", name}});
    EXPECT_TRUE(wait_for_file(out));
    return testing::read_file(out);
  };
  const std::string command = command_env();
  EXPECT_EQ(command.find("marker-value-5e2"), std::string::npos) << command;
  EXPECT_NE(command.find("HOME="), std::string::npos) << command;
  const std::string served = server_env();
  EXPECT_EQ(served.find("marker-value-5e2"), std::string::npos) << served;
  EXPECT_NE(served.find("CONFIGURED_NAME=configured-value"), std::string::npos) << served;

  p.ok("db:save-settings", {{"cli_runtime_passed_env_vars", "ZARVO_MARKER_TOKEN"}});
  EXPECT_NE(command_env().find("ZARVO_MARKER_TOKEN=marker-value-5e2"), std::string::npos);
  EXPECT_NE(server_env().find("ZARVO_MARKER_TOKEN=marker-value-5e2"), std::string::npos);
}

}  // namespace
}  // namespace zarvo
