// Starting children: what a started program gets (its folder, input and
// output, a start failure's text), that every child ends with the program
// even when the thread that asked for it ended long before, and that a
// server's descendants, also those that left its session, stay in its
// tree and end with `kill_process_descendants`.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <thread>

#include "core/paths.h"
#include "helpers/child_process.h"
#include "helpers/process_tree.h"
#include "support/process_state.h"
#include "support/temp_env.h"

extern char** environ;

namespace zarvo {
namespace {

constexpr const char* kPidFileVariable = "ZARVO_CHILD_SPAWN_PID_FILE";

bool wait_for_file(const std::filesystem::path& file) {
  for (int i = 0; i < 500 && !std::filesystem::exists(file); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return std::filesystem::exists(file);
}

void end_and_reap(pid_t pid) {
  ::kill(-pid, SIGKILL);
  ::kill(pid, SIGKILL);
  ::waitpid(pid, nullptr, 0);
}

TEST(ChildSpawn, WhatTheProgramGetsAndAStartFailure) {
  testing::TempEnv env;
  ChildProcessRequest request;
  request.argv = {"sh", "-c", "pwd; cat; echo err >&2; exit 4"};
  request.stdin_bytes = "input bytes\n";
  request.working_dir = env.root().string();
  auto run = run_child_process(request);
  ASSERT_TRUE(run.ok()) << run.error();
  EXPECT_EQ(run.value().stdout_bytes, std::filesystem::canonical(env.root()).string() + "\ninput bytes\n");
  EXPECT_EQ(run.value().stderr_bytes, "err\n");
  EXPECT_EQ(child_exit_status_text(run.value()), "exit status: 4");

  const auto not_a_program = env.root() / "notes.txt";
  std::ofstream(not_a_program) << "text\n";
  struct Case {
    std::vector<std::string> argv;
    std::optional<std::string> working_dir;
    int error;
  };
  const Case failures[] = {
      {{"no-such-program-for-zarvo"}, std::nullopt, ENOENT},
      {{"/no/such/program"}, std::nullopt, ENOENT},
      {{not_a_program.string()}, std::nullopt, EACCES},
      {{"sh", "-c", "true"}, (env.root() / "missing").string(), ENOENT},
  };
  for (const Case& c : failures) {
    ChildProcessRequest failing;
    failing.argv = c.argv;
    failing.working_dir = c.working_dir;
    auto failed = run_child_process(failing);
    ASSERT_FALSE(failed.ok()) << c.argv[0];
    EXPECT_EQ(failed.error(), errno_error_text(c.error)) << c.argv[0];
  }
}

// Not a test of its own: the program the next test starts and kills. It
// asks for a child from a thread that ends at once, then waits.
TEST(ChildSpawnProgram, StartsAChildFromAThreadThatEnds) {
  const char* pid_file = std::getenv(kPidFileVariable);
  if (!pid_file) GTEST_SKIP() << "started by ChildSpawn.EveryChildEndsWithTheProgram";
  Result<pid_t> started = make_error("not started");
  std::thread([&] { started = spawn_in_own_process_group({"sleep", "300"}, -1, 2, 2, std::nullopt, environ); }).join();
  ASSERT_TRUE(started.ok()) << started.error();
  {
    std::ofstream out(std::string(pid_file) + ".tmp");
    out << started.value() << "\n";
  }
  std::filesystem::rename(std::string(pid_file) + ".tmp", pid_file);
  std::this_thread::sleep_for(std::chrono::seconds(300));
}

TEST(ChildSpawn, EveryChildEndsWithTheProgram) {
  testing::TempEnv env;
  const auto pid_file = env.root() / "child-pid";
  const std::string variable = std::string(kPidFileVariable) + "=" + pid_file.string();
  std::vector<char*> envp{const_cast<char*>(variable.c_str())};
  for (char** e = environ; *e; ++e) envp.push_back(*e);
  envp.push_back(nullptr);
  auto program = spawn_in_own_process_group({std::filesystem::read_symlink("/proc/self/exe").string(),
                                             "--gtest_filter=ChildSpawnProgram.*"},
                                            -1, 2, 2, std::nullopt, envp.data());
  ASSERT_TRUE(program.ok()) << program.error();
  ASSERT_TRUE(wait_for_file(pid_file));
  const std::vector<pid_t> child = testing::read_pid_lines(pid_file);
  ASSERT_EQ(child.size(), 1u);
  // The thread that asked for it has ended; the child has not.
  EXPECT_FALSE(testing::wait_until_process_ends(child[0], std::chrono::milliseconds(300)));
  ::kill(program.value(), SIGKILL);
  ::waitpid(program.value(), nullptr, 0);
  EXPECT_TRUE(testing::wait_until_process_ends(child[0])) << "the child outlived its killed program";
  if (testing::process_runs(child[0])) ::kill(child[0], SIGKILL);
}

TEST(ChildSpawn, AServerKeepsWhatLeftItsSessionInItsTree) {
  testing::TempEnv env;
  const auto pid_file = env.root() / "pids";
  // A subshell starts a helper in a session of its own and exits at once:
  // the helper is an orphan, and another helper stays a plain child.
  const std::string script = "(setsid sleep 300 </dev/null >/dev/null 2>&1 & echo $!) > '" + pid_file.string() +
                             ".tmp'; sleep 301 </dev/null >/dev/null 2>&1 & echo $! >> '" + pid_file.string() +
                             ".tmp'; mv '" + pid_file.string() + ".tmp' '" + pid_file.string() + "'; exec sleep 302";
  ChildSpawnOptions options;
  options.keeps_its_descendants = true;
  auto server = spawn_in_own_process_group({"sh", "-c", script}, -1, 2, 2, std::nullopt, environ, options);
  ASSERT_TRUE(server.ok()) << server.error();
  ASSERT_TRUE(wait_for_file(pid_file));
  const std::vector<pid_t> helpers = testing::read_pid_lines(pid_file);
  ASSERT_EQ(helpers.size(), 2u);
  std::vector<pid_t> below;
  for (int i = 0; i < 250; ++i) {
    below = process_descendants(server.value());
    if (below.size() >= 2) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  for (pid_t helper : helpers) EXPECT_NE(std::find(below.begin(), below.end(), helper), below.end()) << helper;

  kill_process_descendants(server.value());
  for (pid_t helper : helpers) EXPECT_TRUE(testing::wait_until_process_ends(helper)) << helper;
  EXPECT_TRUE(testing::process_runs(server.value()));
  EXPECT_TRUE(process_descendants(server.value()).empty());
  end_and_reap(server.value());
  for (pid_t helper : helpers) {
    if (testing::process_runs(helper)) ::kill(helper, SIGKILL);
  }
}

}  // namespace
}  // namespace zarvo
