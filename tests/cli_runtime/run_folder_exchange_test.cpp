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

  constexpr int kRuns = 30;
  int ran_inside = 0;
  {
    testing::ParentFolderExchange exchange(sub, home);
    for (int run = 0; run < kRuns; ++run) {
      CliExecuteRequest asked =
          request({"sh", "-c", "pwd; touch cwd-escape-" + std::to_string(run) + "; cat .ssh/id_test"});
      asked.cwd = sub.string();
      auto record = cli_execute(*state, asked);
      if (!record.ok()) continue;  // refused: the folder was a link when opened
      const CliExecutionRecord done = wait_finished(record->id);
      const std::string out = done.stdout_path ? testing::read_file(*done.stdout_path) : "";
      EXPECT_FALSE(testing::holds_marker(out, testing::kPrivateMarker)) << "run " << run << " read the home's key";
      if (out.empty()) continue;
      EXPECT_EQ(out.substr(0, out.find('\n')), sub.string()) << "run " << run;
      ++ran_inside;
    }
    exchange.stop();
    EXPECT_GT(exchange.exchanges(), 0);
  }
  for (const auto& entry : fs::recursive_directory_iterator(home))
    EXPECT_EQ(entry.path().filename().string().rfind("cwd-escape-", 0), std::string::npos)
        << "a run made " << entry.path();
  // The runs that started made their file where they were judged to run.
  int made_inside = 0;
  for (const auto& entry : fs::directory_iterator(sub))
    if (entry.path().filename().string().rfind("cwd-escape-", 0) == 0) ++made_inside;
  EXPECT_EQ(made_inside, ran_inside);
  EXPECT_GT(ran_inside, 0);
}

}  // namespace
}  // namespace zarvo
