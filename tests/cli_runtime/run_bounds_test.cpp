// The bounds of an agent command's tree, with real children, with the
// machine's control groups and with the watcher alone: a fork loop ends at
// the process bound, a memory hog at the memory bound, a background sleep at
// its time bound, each saying so; a small C build and an npm install pass
// within the defaults; nothing an unrestricted run started outlives its cancel or its
// end; and a command gets only the variables it is meant to.
#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <filesystem>
#include <thread>

#include "app_state/store_access.h"
#include "cli_runtime/cli_execute.h"
#include "cli_runtime/cli_store.h"
#include "cli_runtime/run_bounds.h"
#include "helpers/passed_variables.h"
#include "helpers/run_cgroup.h"
#include "support/process_state.h"
#include "support/cli_executions.h"
#include "support/recording_sink.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

class CliRunBoundsRuns : public testing::CliExecutionsTest {
 protected:
  void TearDown() override {
    set_run_cgroups_allowed(true);
    CliExecutionsTest::TearDown();
  }
  void set(const char* key, Json value) {
    ASSERT_TRUE(change_store(*state, [&](AppStore& store) {
                  store_settings(store)[key] = value;
                  return true;
                }).ok());
  }
  using CliExecutionsTest::request;
  CliExecuteRequest request(std::vector<std::string> argv, CliExecutionMode mode) {
    CliExecuteRequest r = request(std::move(argv));
    r.execution_mode = mode;
    return r;
  }
  CliExecutionRecord run(const CliExecuteRequest& r) {
    auto record = cli_execute(*state, r);
    EXPECT_TRUE(record.ok()) << record.error();
    if (!record.ok()) return {};
    return record->status == CliExecutionStatus::kRunning ? wait_finished(record->id) : *record;
  }
};

std::vector<pid_t> sleepers_with(const std::string& argument) {
  std::vector<pid_t> found;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    const std::string cmdline = testing::read_proc_file((entry.path() / "cmdline").string());
    if (cmdline.rfind("sleep", 0) == 0 && cmdline.find(argument) != std::string::npos) {
      const pid_t pid = static_cast<pid_t>(std::atol(entry.path().filename().c_str()));
      if (testing::process_runs(pid)) found.push_back(pid);
    }
  }
  return found;
}

bool none_left(const std::string& argument) {
  for (int i = 0; i < 500 && !sleepers_with(argument).empty(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return sleepers_with(argument).empty();
}

// Copies npm's cache as it stands. Another npm on the machine may be writing
// it meanwhile (its temporaries come and go), so an entry that is gone by the
// time it is reached is passed over: the install below still fails when a
// package it needs is missing.
void copy_npm_cache(const fs::path& from, const fs::path& to) {
  std::error_code walk;
  for (fs::recursive_directory_iterator it(from, walk), end; !walk && it != end; it.increment(walk)) {
    const fs::path target = to / fs::relative(it->path(), from);
    std::error_code ec;
    if (it->is_directory(ec)) {
      fs::create_directories(target, ec);
    } else if (it->is_regular_file(ec)) {
      fs::create_directories(target.parent_path(), ec);
      fs::copy_file(it->path(), target, fs::copy_options::overwrite_existing, ec);
    }
  }
}

struct Way {
  const char* name;
  bool cgroups;
  CliExecutionMode mode;
};
constexpr Way kWays[] = {
    {"confined, control groups where the machine offers them", true, CliExecutionMode::kHostCompatible},
    {"confined, the watcher alone", false, CliExecutionMode::kHostCompatible},
    {"unrestricted, control groups where the machine offers them", true, CliExecutionMode::kUnrestricted},
    {"unrestricted, the watcher alone", false, CliExecutionMode::kUnrestricted},
};

TEST_F(CliRunBoundsRuns, AForkLoopEndsAtTheProcessBound) {
  set("cli_runtime_max_processes", 40);
  int tag = 0;
  for (const Way& way : kWays) {
    set_run_cgroups_allowed(way.cgroups);
    const std::string seconds = "1021." + std::to_string(++tag);
    const auto done = run(request({"sh", "-c", "while :; do sleep " + seconds + " & done"}, way.mode));
    EXPECT_EQ(done.status, CliExecutionStatus::kFailed) << way.name;
    EXPECT_EQ(done.metadata.value("limitExceeded", ""), "进程数超过上限") << way.name;
    EXPECT_TRUE(none_left(seconds)) << way.name;
    std::vector<std::string> reasons;
    for (const auto& event : sink->named("runtime:event")) {
      const Json envelope = event.payload();
      if (envelope["payload"].value("executionId", "") == done.id && envelope["payload"].contains("reason"))
        reasons.push_back(envelope["payload"]["reason"]);
    }
    ASSERT_FALSE(reasons.empty()) << way.name;
    EXPECT_EQ(reasons.back(), "进程数超过上限") << way.name;
  }
}

// A run that passed the foreground bound goes on in the background, and
// whoever watched it while it was waited for hands the watch on.
TEST_F(CliRunBoundsRuns, ARunPastTheForegroundBoundIsStillHeldToItsBounds) {
  set("cli_runtime_max_processes", 40);
  int tag = 0;
  for (const Way& way : kWays) {
    set_run_cgroups_allowed(way.cgroups);
    const std::string seconds = "1022." + std::to_string(++tag);
    auto started =
        cli_execute(*state, request({"sh", "-c", "sleep 0.4; while :; do sleep " + seconds + " & done"}, way.mode),
                    std::chrono::milliseconds(100));
    ASSERT_TRUE(started.ok()) << started.error();
    EXPECT_EQ(started->status, CliExecutionStatus::kRunning) << way.name;
    const auto done = wait_finished(started->id);
    EXPECT_EQ(done.status, CliExecutionStatus::kFailed) << way.name;
    EXPECT_EQ(done.metadata.value("limitExceeded", ""), "进程数超过上限") << way.name;
    EXPECT_TRUE(none_left(seconds)) << way.name;
  }
}

TEST_F(CliRunBoundsRuns, AMemoryHogEndsAtTheMemoryBound) {
  set("cli_runtime_max_memory_mb", 64);
  for (const Way& way : kWays) {
    set_run_cgroups_allowed(way.cgroups);
    const auto done = run(request({"sh", "-c", "x=a; while :; do x=\"$x$x\"; done"}, way.mode));
    EXPECT_EQ(done.status, CliExecutionStatus::kFailed) << way.name;
    EXPECT_EQ(done.metadata.value("limitExceeded", ""), "内存超过上限") << way.name;
  }
}

TEST_F(CliRunBoundsRuns, ABackgroundRunEndsAtItsTimeBound) {
  set("cli_runtime_background_limit_seconds", 1);
  int tag = 0;
  for (auto mode : {CliExecutionMode::kHostCompatible, CliExecutionMode::kUnrestricted}) {
    const std::string seconds = "1022." + std::to_string(++tag);
    CliExecuteRequest r = request({"sleep", seconds}, mode);
    r.use_pty = true;
    auto started = cli_execute(*state, r).value();
    EXPECT_EQ(started.status, CliExecutionStatus::kRunning);
    // A poll meanwhile leaves the run and its bounds alone.
    EXPECT_FALSE(poll_cli_execution(*state, started.id).value().has_value());
    const auto done = wait_finished(started.id);
    EXPECT_EQ(done.status, CliExecutionStatus::kFailed);
    EXPECT_EQ(done.metadata.value("limitExceeded", ""), "后台运行时间超过上限");
    EXPECT_TRUE(none_left(seconds));
  }
}

TEST_F(CliRunBoundsRuns, ASmallCBuildPassesWithinTheDefaults) {
  if (std::system("command -v cc >/dev/null 2>&1") != 0) GTEST_SKIP() << "no C compiler on this machine";
  testing::write_file(work / "hello.c", "#include <stdio.h>\nint main(void) { puts(\"hello from c\"); return 0; }\n");
  for (const Way& way : kWays) {
    set_run_cgroups_allowed(way.cgroups);
    fs::remove(work / "hello");
    const auto done = run(request({"sh", "-c", "cc -O1 -o hello hello.c && ./hello"}, way.mode));
    EXPECT_EQ(done.status, CliExecutionStatus::kCompleted)
        << way.name << ": " << testing::read_file(done.stderr_path.value_or(""));
    EXPECT_FALSE(done.metadata.contains("limitExceeded")) << way.name;
    EXPECT_EQ(testing::read_file(done.stdout_path.value_or("")), "hello from c\n") << way.name;
  }
}

// The pinned MCP fixture installed by npm from a copy of the machine's npm
// cache (filled by scripts/install-deps.sh; nothing is fetched): node's large
// address-space reservations and npm's children stay within the defaults.
TEST_F(CliRunBoundsRuns, AnNpmInstallOfThePinnedFixturePassesWithinTheDefaults) {
  if (std::system("command -v npm >/dev/null 2>&1") != 0) GTEST_SKIP() << "npm is not installed";
  const passwd* user = ::getpwuid(::getuid());
  const fs::path cache = user ? fs::path(user->pw_dir) / ".npm" / "_cacache" : fs::path();
  if (cache.empty() || !fs::exists(cache)) GTEST_SKIP() << "npm's cache is empty: scripts/install-deps.sh fills it";
  const fs::path fixtures = ZARVO_MCP_FIXTURES;
  fs::copy_file(fixtures / "package.json", work / "package.json");
  fs::copy_file(fixtures / "package-lock.json", work / "package-lock.json");
  fs::create_directories(work / "npm-cache");
  copy_npm_cache(cache, work / "npm-cache" / "_cacache");
  const std::string install =
      "npm ci --offline --no-audit --no-fund --cache ./npm-cache > npm.log 2>&1 || { tail -20 npm.log; exit 1; }";
  const auto done = run(request({"sh", "-c", install}, CliExecutionMode::kUnrestricted));
  EXPECT_EQ(done.status, CliExecutionStatus::kCompleted) << testing::read_file(done.stdout_path.value_or(""));
  EXPECT_FALSE(done.metadata.contains("limitExceeded"));
  EXPECT_TRUE(fs::exists(work / "node_modules" / "@modelcontextprotocol" / "server-everything" / "package.json"));
}

TEST_F(CliRunBoundsRuns, NothingAnUnrestrictedRunStartedOutlivesItsCancelOrItsEnd) {
  const std::string detach = "setsid sleep ";
  const std::string quiet = " </dev/null >/dev/null 2>&1 &";
  CliExecuteRequest r =
      request({"sh", "-c", detach + "1023.5" + quiet + " sleep 1025.5"}, CliExecutionMode::kUnrestricted);
  r.use_pty = true;
  auto running = cli_execute(*state, r).value();
  for (int i = 0; i < 500 && (sleepers_with("1023.5").empty() || sleepers_with("1025.5").empty()); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ASSERT_FALSE(sleepers_with("1023.5").empty());
  EXPECT_EQ(cancel_cli_execution(*state, running.id).value().status, CliExecutionStatus::kCancelled);
  EXPECT_TRUE(none_left("1023.5"));
  EXPECT_TRUE(none_left("1025.5"));

  const auto ended =
      run(request({"sh", "-c", detach + "1024.5" + quiet + " echo started"}, CliExecutionMode::kUnrestricted));
  EXPECT_EQ(ended.status, CliExecutionStatus::kCompleted);
  EXPECT_TRUE(none_left("1024.5"));
}

TEST_F(CliRunBoundsRuns, ACommandGetsTheBaseTheListedAndItsOwnVariablesOnly) {
  variables.set("ZARVO_MARKER_TOKEN", "marker-value-7c1");
  variables.set("ZARVO_LISTED_NAME", "listed-value");
  variables.set("https_proxy", "http://127.0.0.1:9");
  variables.set("LC_TIME", "C");
  auto env_of = [&](CliExecutionMode mode, std::map<std::string, std::string> own = {}) {
    CliExecuteRequest r = request({"env"}, mode);
    r.env = std::move(own);
    const auto done = run(r);
    EXPECT_EQ(done.status, CliExecutionStatus::kCompleted);
    return std::make_pair(testing::read_file(done.stdout_path.value_or("")), done.metadata);
  };
  for (auto mode : {CliExecutionMode::kHostCompatible, CliExecutionMode::kUnrestricted}) {
    const auto [out, metadata] = env_of(mode, {{"OWN_SETTING", "own-value"}});
    EXPECT_EQ(out.find("marker-value-7c1"), std::string::npos) << out;
    EXPECT_EQ(out.find("ZARVO_LISTED_NAME"), std::string::npos) << out;
    for (const char* line : {"HOME=", "PATH=", "LC_TIME=C\n", "OWN_SETTING=own-value\n", "ZARVO_CLI_ENVIRONMENT_ID="})
      EXPECT_TRUE(out.rfind(line, 0) == 0 || out.find(std::string("\n") + line) != std::string::npos)
          << line << " in " << out;
    const Json dropped = metadata["droppedVariableNames"];
    EXPECT_NE(std::find(dropped.begin(), dropped.end(), Json("ZARVO_MARKER_TOKEN")), dropped.end());
    // The proxies only where the run may reach the network.
    const bool network = mode == CliExecutionMode::kUnrestricted;
    EXPECT_EQ(out.find("https_proxy=http://127.0.0.1:9") != std::string::npos, network) << out;
  }
  set("cli_runtime_passed_env_vars", "ZARVO_LISTED_NAME, OTHER_NAME");
  const auto [listed, metadata] = env_of(CliExecutionMode::kHostCompatible);
  EXPECT_NE(listed.find("ZARVO_LISTED_NAME=listed-value"), std::string::npos) << listed;
  EXPECT_EQ(listed.find("marker-value-7c1"), std::string::npos) << listed;
}

TEST(CliRunBoundSettings, ReadWithDefaultsForWhatIsMissingOrWrong) {
  const CliRunBounds defaults = cli_run_bounds_from_settings(Json::object());
  EXPECT_EQ(defaults.limits.max_processes, 512u);
  EXPECT_EQ(defaults.limits.max_memory_bytes, 4ull << 30);
  EXPECT_EQ(defaults.limits.max_cpu_seconds, 1800u);
  EXPECT_EQ(defaults.background_limit, std::chrono::seconds(7200));
  EXPECT_TRUE(defaults.passed_variables.empty());

  const CliRunBounds set = cli_run_bounds_from_settings({{"cli_runtime_max_processes", 64},
                                                         {"cli_runtime_max_memory_mb", "128"},
                                                         {"cli_runtime_max_cpu_seconds", 0},
                                                         {"cli_runtime_background_limit_seconds", -5},
                                                         {"cli_runtime_passed_env_vars", "A, B\nC;A"}});
  EXPECT_EQ(set.limits.max_processes, 64u);
  EXPECT_EQ(set.limits.max_memory_bytes, 128ull << 20);
  EXPECT_EQ(set.limits.max_cpu_seconds, 1800u);  // 0 keeps the default
  EXPECT_EQ(set.background_limit, std::chrono::seconds(7200));
  EXPECT_EQ(set.passed_variables, (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(cli_run_bounds_from_settings({{"cli_runtime_passed_env_vars", {"X", 3, "Y"}}}).passed_variables,
            (std::vector<std::string>{"X", "Y"}));
  EXPECT_EQ(cli_run_bounds_from_settings({{"cli_runtime_max_processes", "12x"}}).limits.max_processes, 512u);
}

TEST(PassedVariables, TheBaseTheListedAndTheRunsOwn) {
  std::map<std::string, std::string> vars = {
      {"PATH", "/bin"},
      {"HOME", "/h"},
      {"LANG", "C.UTF-8"},
      {"LC_ALL", "C"},
      {"LC_CTYPE", "C"},
      {"TERM", "xterm"},
      {"TZ", "UTC"},
      {"GITHUB_TOKEN", "t"},
      {"HTTPS_PROXY", "p"},
      {"no_proxy", "local"},
      {"LISTED", "l"},
      {"OWN", "o"},
      {"DBUS_SESSION_BUS_ADDRESS", "unix:x"},
      {"ZARVO_CLI_ENVIRONMENT_ID", "e"},
  };
  const std::map<std::string, std::string> own = {{"OWN", "o"}};
  auto offline = vars;
  EXPECT_EQ(keep_passed_variables(offline, {"LISTED"}, false, &own),
            (std::vector<std::string>{"DBUS_SESSION_BUS_ADDRESS", "GITHUB_TOKEN", "HTTPS_PROXY", "no_proxy"}));
  EXPECT_EQ(offline.count("LISTED"), 1u);
  EXPECT_EQ(offline.count("OWN"), 1u);
  EXPECT_EQ(offline.count("LC_CTYPE"), 1u);
  auto online = vars;
  EXPECT_EQ(keep_passed_variables(online, {}, true, nullptr),
            (std::vector<std::string>{"DBUS_SESSION_BUS_ADDRESS", "GITHUB_TOKEN", "LISTED", "OWN"}));
  EXPECT_EQ(online.count("HTTPS_PROXY"), 1u);
  EXPECT_EQ(online.count("no_proxy"), 1u);
}

}  // namespace
}  // namespace zarvo
