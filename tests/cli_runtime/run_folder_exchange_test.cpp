// A run's working folder exchanged for a link to the person's home while
// runs start in it, as the model's background run can: every run starts in
// the folder judged, inside the workspace, or not at all, and leaves nothing
// in the home nor reads its key.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app_state/workspace.h"
#include "cli_runtime/cli_execute.h"
#include "support/cli_executions.h"
#include "support/parent_exchange.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

using CliRunFolders = testing::CliExecutionsTest;

TEST_F(CliRunFolders, AWorkingFolderExchangedForALinkNeverLeadsOutOfTheWorkspace) {
  auto root = workspace_root(*state);
  ASSERT_TRUE(root.ok()) << root.error();
  const fs::path real_root = fs::canonical(*root);
  const fs::path sub = real_root / "sub";
  fs::create_directories(sub);
  const fs::path home = env.root() / "person-home";
  fs::create_directories(home / ".ssh");
  testing::write_file(home / ".ssh" / "id_test", testing::kPrivateKeyText);

  // Runs are tried until 30 have started (or 600 tries, for a machine so
  // busy that the exchange sits at the link): each either starts in the
  // folder judged or is refused.
  constexpr int kRuns = 30;
  constexpr int kMostTries = 600;
  int ran_inside = 0;
  auto run_in_sub = [&](int run) -> bool {
    CliExecuteRequest asked =
        request({"sh", "-c", "pwd; touch cwd-escape-" + std::to_string(run) + "; cat .ssh/id_test"});
    asked.cwd = sub.string();
    auto record = cli_execute(*state, asked);
    if (!record.ok()) return false;  // refused: the folder was a link when opened
    const CliExecutionRecord done = wait_finished(record->id);
    EXPECT_EQ(done.cwd, sub.string());
    const std::string out = done.stdout_path ? testing::read_file(*done.stdout_path) : "";
    EXPECT_FALSE(testing::holds_marker(out, testing::kPrivateMarker)) << "run " << run << " read the home's key";
    if (out.empty()) return false;
    EXPECT_EQ(out.substr(0, out.find('\n')), sub.string()) << "run " << run;
    return true;
  };
  int tries = 0;
  {
    testing::ParentFolderExchange exchange(sub, home);
    for (; tries < kMostTries && ran_inside < kRuns; ++tries)
      if (run_in_sub(tries)) ++ran_inside;
    exchange.stop();
    EXPECT_GT(exchange.exchanges(), 0);
  }
  RecordProperty("started", ran_inside);
  RecordProperty("tries", tries);
  // With the folder in its place again a run starts there.
  ASSERT_TRUE(run_in_sub(kMostTries));
  ++ran_inside;
  for (const auto& entry : fs::recursive_directory_iterator(home))
    EXPECT_EQ(entry.path().filename().string().rfind("cwd-escape-", 0), std::string::npos)
        << "a run made " << entry.path();
  // The runs that started made their file where they were judged to run.
  int made_inside = 0;
  for (const auto& entry : fs::directory_iterator(sub))
    if (entry.path().filename().string().rfind("cwd-escape-", 0) == 0) ++made_inside;
  EXPECT_EQ(made_inside, ran_inside);
}

}  // namespace
}  // namespace zarvo
