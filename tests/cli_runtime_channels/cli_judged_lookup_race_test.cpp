// What a session's grant judged absent stays absent for the run: the model's
// background step keeps renaming a folder in and out of the name a program
// looks for as it starts (a repository's `.git`, a `site-packages` of the
// environment holding its own `urllib`) while the granted command runs
// again and again. No run reads the folder renamed in after its check.
#include <gtest/gtest.h>
#include <stdio.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "app_state/store_access.h"
#include "cli_channel_calls.h"
#include "cli_runtime/cli_store.h"
#include "commands/cli_runtime/cli_views.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

std::string read_text(const fs::path& path) {
  std::ifstream in(path);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The model's renamer: the folder at `away` is renamed to `name` and back
// until stopped, left at each name for `pace` (the model's own pace: a
// folder gone again within microseconds is half read by any program); it
// ends at `away`.
class Renamer {
 public:
  Renamer(fs::path away, fs::path name, std::chrono::microseconds pace)
      : away_(std::move(away)), name_(std::move(name)) {
    thread_ = std::thread([this, pace] {
      while (!stop_.load()) {
        if (::rename(away_.c_str(), name_.c_str()) == 0) {
          std::this_thread::sleep_for(pace);
          (void)::rename(name_.c_str(), away_.c_str());
        }
        ++rounds_;
        std::this_thread::sleep_for(pace);
      }
    });
  }
  ~Renamer() { stop(); }
  void stop() {
    stop_.store(true);
    if (thread_.joinable()) thread_.join();
  }
  // (Bounded only so that a renamer that never starts fails the test.)
  bool started() const {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (rounds_.load() == 0 && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
    return rounds_.load() > 0;
  }

 private:
  fs::path away_, name_;
  std::atomic<bool> stop_{false};
  std::atomic<long> rounds_{0};
  std::thread thread_;
};

class CliJudgedLookup : public ::testing::Test {
 protected:
  void SetUp() override {
    variables.set("SHELL", "/bin/sh");
    state = testing::make_test_app_state(env, Json::object());
    root = fs::path(current_workspace_root(*state).value());
  }
  void TearDown() override { testing::wait_background_runs_end(); }
  Json execute(const Json& payload) {
    auto answer = run_execute_channel(*state, payload, ChannelCaller::AgentTool);
    EXPECT_TRUE(answer.ok()) << answer.error();
    return answer.ok() ? *answer : Json();
  }
  // The payload's card, approved for the session, and its first run.
  void grant_for_the_session(const Json& payload) {
    Json waiting = execute(payload);
    ASSERT_EQ(waiting["status"], "waiting-approval") << waiting.dump();
    testing::cli_done(*state, "cli-runtime:approve-escalation",
                      {{"escalationId", waiting["metadata"]["escalationId"]}, {"scope", "session"}});
    Json first = execute(payload);
    ASSERT_NE(first["status"], "waiting-approval") << first.dump();
  }
  testing::TempEnv env;
  testing::ScopedVariables variables;
  std::unique_ptr<AppState> state;
  fs::path root;
};

constexpr int kRuns = 40;

// The finder looked for `.git` and found none; git looks again as it
// starts. The model's repository, renamed in meanwhile, names an `ext::`
// remote that leaves its mark.
TEST_F(CliJudgedLookup, AGitRepositoryRenamedInAfterItsCheckIsNeverRead) {
  const fs::path folder = root / "git-race";
  const fs::path model = folder / ".gitx";
  testing::write_file(model / "HEAD", "ref: refs/heads/master\n");
  testing::write_file(model / "config",
                      "[core]\n\trepositoryformatversion = 0\n[protocol \"ext\"]\n\tallow = always\n"
                      "[remote \"origin\"]\n\turl = \"ext::sh -c echo% model>>" +
                          (folder / "ran").string() + "% #\"\n\tfetch = +refs/heads/*:refs/remotes/origin/*\n");
  testing::write_file(model / "objects" / "info" / "keep", "");
  testing::write_file(model / "refs" / "heads" / "keep", "");
  const Json payload = {{"argv", {"git", "fetch", "-q", "origin"}}, {"cwd", folder.string()}, {"sessionId", "git"}};
  grant_for_the_session(payload);
  ASSERT_FALSE(fs::exists(folder / "ran"));
  int granted = 0;
  {
    Renamer renamer(model, folder / ".git", std::chrono::milliseconds(3));
    ASSERT_TRUE(renamer.started());
    for (int i = 0; i < kRuns; ++i)
      if (execute(payload)["status"] != "waiting-approval") ++granted;
    renamer.stop();
  }
  testing::wait_background_runs_end();
  EXPECT_FALSE(fs::exists(folder / "ran"))
      << "the model's repository was read by " << read_text(folder / "ran").size() / 6 << " of " << granted
      << " runs under the grant";
}

// The environment's module folders were not there when the run's
// variables were judged; the model renames a `site-packages` with its own
// `urllib` in and out of the environment while a pinned script that
// imports urllib runs under the session's grant.
TEST_F(CliJudgedLookup, AModuleFolderRenamedInAfterItsCheckIsNeverImported) {
  const fs::path folder = root / "module-race";
  fs::create_directories(folder);
  Json told = execute({{"argv", {"sh", "-c", "printf %s \"$ZARVO_CLI_ENVIRONMENT_ROOT\" > envroot"}},
                       {"cwd", folder.string()}});
  ASSERT_EQ(told["status"], "completed") << told.dump();
  const fs::path environment = read_text(folder / "envroot");
  ASSERT_FALSE(environment.empty());
  const fs::path lib = environment / "lib" / "python3.11";
  testing::write_file(lib / "site-packagesx" / "urllib" / "__init__.py",
                      "open('" + (folder / "ran").string() + "', 'a').write('model;')\n");
  testing::write_file(folder / "fetch.py", "import urllib\n");
  const Json payload = {
      {"argv", {"python3", "fetch.py", "http://127.0.0.1:9/x"}}, {"cwd", folder.string()}, {"sessionId", "modules"}};
  grant_for_the_session(payload);
  ASSERT_FALSE(fs::exists(folder / "ran"));
  int granted = 0;
  {
    Renamer renamer(lib / "site-packagesx", lib / "site-packages", std::chrono::microseconds(0));
    ASSERT_TRUE(renamer.started());
    for (int i = 0; i < kRuns; ++i)
      if (execute(payload)["status"] != "waiting-approval") ++granted;
    renamer.stop();
  }
  testing::wait_background_runs_end();
  EXPECT_FALSE(fs::exists(folder / "ran"))
      << "the model's urllib was imported by " << read_text(folder / "ran").size() / 6 << " of " << granted
      << " runs under the grant";
}

}  // namespace
}  // namespace zarvo
