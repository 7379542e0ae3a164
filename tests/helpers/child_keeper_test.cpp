// A child under a keeper: it ends as its child did (exit status, signal, a
// start failure's text), and nothing its child started is left once the
// child exits, once the keeper is told to end, or once the program that
// started it was killed, also what left the child's session.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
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

namespace fs = std::filesystem;

constexpr const char* kPidFileVariable = "ZARVO_KEEPER_TEST_PID_FILE";

bool wait_for_file(const fs::path& file) {
  for (int i = 0; i < 500 && !fs::exists(file); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  return fs::exists(file);
}

Result<pid_t> start_kept(const std::vector<std::string>& argv, pid_t* child = nullptr) {
  ChildSpawnOptions options;
  options.kept = true;
  return spawn_in_own_process_group(argv, -1, 2, 2, std::nullopt, environ, options, child);
}

int wait_status(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

pid_t read_one_pid(const fs::path& file) {
  const auto pids = testing::read_pid_lines(file);
  return pids.size() == 1 ? pids[0] : 0;
}

TEST(ChildKeeper, EndsAsItsChildDid) {
  struct Case {
    std::string script;
    bool exited;
    int code;  // exit status, or the signal
  };
  const Case cases[] = {
      {"exit 0", true, 0},
      {"exit 7", true, 7},
      {"kill -TERM $$", false, SIGTERM},
      {"kill -KILL $$", false, SIGKILL},
  };
  for (const Case& c : cases) {
    pid_t child = 0;
    auto keeper = start_kept({"sh", "-c", c.script}, &child);
    ASSERT_TRUE(keeper.ok()) << keeper.error();
    EXPECT_GT(child, 0);
    EXPECT_NE(child, *keeper);
    const int status = wait_status(*keeper);
    if (c.exited) {
      ASSERT_TRUE(WIFEXITED(status)) << c.script;
      EXPECT_EQ(WEXITSTATUS(status), c.code) << c.script;
    } else {
      ASSERT_TRUE(WIFSIGNALED(status)) << c.script;
      EXPECT_EQ(WTERMSIG(status), c.code) << c.script;
    }
  }
  // A start failure reads as it does without a keeper.
  auto missing = start_kept({"/nonexistent/zarvo-program"});
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error(), errno_error_text(ENOENT));
  auto plain = spawn_in_own_process_group({"/nonexistent/zarvo-program"}, -1, 2, 2, std::nullopt, environ);
  ASSERT_FALSE(plain.ok());
  EXPECT_EQ(plain.error(), missing.error());
  // The keeper holds none of the child's streams: the child's output ends
  // with the child, though what it left behind ran on until the keeper
  // ended it.
  OwnedFd read_end, write_end;
  ASSERT_TRUE(make_cloexec_pipe(read_end, write_end));
  ChildSpawnOptions options;
  options.kept = true;
  auto printer =
      spawn_in_own_process_group({"sh", "-c", "echo printed"}, -1, write_end.fd, 2, std::nullopt, environ, options);
  ASSERT_TRUE(printer.ok()) << printer.error();
  write_end.reset();
  std::string out;
  char buffer[64];
  for (ssize_t n; (n = ::read(read_end.fd, buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
  EXPECT_EQ(out, "printed\n");
  EXPECT_TRUE(WIFEXITED(wait_status(*printer)));
}

// Descriptors handed to a kept child reach it from 4 on (the keeper's pipe
// holds 3), in their order, and the keeper keeps none of them: a pipe
// handed over ends with the child alone.
TEST(ChildKeeper, TheChildGetsItsPassedDescriptorsAndTheKeeperNone) {
  OwnedFd first_read, first_write, second_read, second_write, out_read, out_write;
  ASSERT_TRUE(make_cloexec_pipe(first_read, first_write));
  ASSERT_TRUE(make_cloexec_pipe(second_read, second_write));
  ASSERT_TRUE(make_cloexec_pipe(out_read, out_write));
  ASSERT_EQ(::write(first_write.fd, "one\n", 4), 4);
  ASSERT_EQ(::write(second_write.fd, "two\n", 4), 4);
  first_write.reset();
  second_write.reset();
  ChildSpawnOptions options;
  options.kept = true;
  options.passed_fds = {first_read.fd, second_read.fd};
  EXPECT_EQ(first_passed_fd(options), 4);
  auto keeper = spawn_in_own_process_group({"sh", "-c", "cat <&4; cat <&5; exec 4<&- 5<&-; sleep 30 & echo done"}, -1,
                                           out_write.fd, 2, std::nullopt, environ, options);
  ASSERT_TRUE(keeper.ok()) << keeper.error();
  out_write.reset();
  std::string out;
  char buffer[64];
  while (out.find("done\n") == std::string::npos) {
    const ssize_t n = ::read(out_read.fd, buffer, sizeof buffer);
    if (n <= 0) break;
    out.append(buffer, static_cast<size_t>(n));
  }
  EXPECT_EQ(out, "one\ntwo\ndone\n");
  // The keeper comes to hold nothing past its own streams.
  auto held_by_keeper = [&] {
    std::vector<std::string> held;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator("/proc/" + std::to_string(*keeper) + "/fd", ec))
      if (std::stoi(entry.path().filename().string()) > 2) held.push_back(fs::read_symlink(entry.path(), ec).string());
    return held;
  };
  std::vector<std::string> held = held_by_keeper();
  for (int i = 0; i < 500 && !held.empty(); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    held = held_by_keeper();
  }
  EXPECT_TRUE(held.empty()) << held.front();
  ::kill(*keeper, SIGTERM);
  (void)wait_status(*keeper);
}

TEST(ChildKeeper, NothingTheChildStartedOutlivesItOrTheKeepersEnd) {
  testing::TempEnv env;
  // The child exits at once, leaving a sleeper in a session of its own.
  const fs::path left = env.root() / "left";
  auto keeper = start_kept({"sh", "-c", testing::detached_sleeper_script(left, "1011.5") + "; exit 3"});
  ASSERT_TRUE(keeper.ok()) << keeper.error();
  const int status = wait_status(*keeper);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 3);
  ASSERT_TRUE(wait_for_file(left));
  const pid_t sleeper = read_one_pid(left);
  ASSERT_GT(sleeper, 0);
  EXPECT_TRUE(testing::wait_until_process_ends(sleeper)) << "the sleeper outlived its keeper";

  // SIGTERM to the keeper ends the child and what it started.
  const fs::path told = env.root() / "told";
  pid_t child = 0;
  keeper = start_kept({"sh", "-c", testing::detached_sleeper_script(told, "1012.5") + "; exec sleep 1012.6"}, &child);
  ASSERT_TRUE(keeper.ok()) << keeper.error();
  ASSERT_TRUE(wait_for_file(told));
  const pid_t detached = read_one_pid(told);
  ASSERT_GT(detached, 0);
  // Left its session, but still in the keeper's tree.
  const auto below = process_descendants(*keeper);
  EXPECT_NE(std::find(below.begin(), below.end(), detached), below.end());
  ::kill(*keeper, SIGTERM);
  const int ended = wait_status(*keeper);
  EXPECT_TRUE(WIFSIGNALED(ended) && WTERMSIG(ended) == SIGTERM);
  EXPECT_TRUE(testing::wait_until_process_ends(detached));
  EXPECT_TRUE(testing::wait_until_process_ends(child));
  for (pid_t pid : {sleeper, detached, child})
    if (testing::process_runs(pid)) ::kill(pid, SIGKILL);
}

// Run by the next test as a program of its own: starts a kept child that
// leaves a detached sleeper, then waits to be killed.
TEST(ChildKeeperProgram, StartsAKeptChildAndWaits) {
  const char* pid_file = std::getenv(kPidFileVariable);
  if (!pid_file) GTEST_SKIP() << "started by ChildKeeper.NothingOutlivesTheKilledProgram";
  auto keeper = start_kept({"sh", "-c", testing::detached_sleeper_script(pid_file, "1013.5") + "; exec sleep 1013.6"});
  ASSERT_TRUE(keeper.ok()) << keeper.error();
  std::this_thread::sleep_for(std::chrono::seconds(300));
}

TEST(ChildKeeper, NothingOutlivesTheKilledProgram) {
  testing::TempEnv env;
  const fs::path pid_file = env.root() / "sleeper";
  const std::string variable = std::string(kPidFileVariable) + "=" + pid_file.string();
  std::vector<char*> envp{const_cast<char*>(variable.c_str())};
  for (char** e = environ; *e; ++e) envp.push_back(*e);
  envp.push_back(nullptr);
  auto program =
      spawn_in_own_process_group({fs::read_symlink("/proc/self/exe").string(), "--gtest_filter=ChildKeeperProgram.*"},
                                 -1, 2, 2, std::nullopt, envp.data());
  ASSERT_TRUE(program.ok()) << program.error();
  ASSERT_TRUE(wait_for_file(pid_file));
  const pid_t sleeper = read_one_pid(pid_file);
  ASSERT_GT(sleeper, 0);
  EXPECT_FALSE(testing::wait_until_process_ends(sleeper, std::chrono::milliseconds(200)));
  ::kill(*program, SIGKILL);
  (void)wait_status(*program);
  EXPECT_TRUE(testing::wait_until_process_ends(sleeper)) << "the sleeper outlived the killed program";
  if (testing::process_runs(sleeper)) ::kill(sleeper, SIGKILL);
}

}  // namespace
}  // namespace zarvo
