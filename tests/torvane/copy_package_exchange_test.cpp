// Torvane's copy package manuscript is written in the manuscripts' "torvane"
// folder opened beneath the root: while a thread keeps exchanging that folder
// with a link to a private folder (renameat2 RENAME_EXCHANGE), no run saved
// makes a file there.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>

#include "app_state/workspace.h"
#include "support/parent_exchange.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "torvane/run_artifacts.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

TEST(TorvaneCopyPackage, IsWrittenOnlyBeneathTheManuscriptsRoot) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  const fs::path folder = *resolve_manuscript_path(*state, "torvane");
  fs::create_directories(folder);
  const fs::path private_folder = env.root() / "private";
  fs::create_directories(private_folder);
  int saved = 0;
  {
    testing::ParentFolderExchange exchange(folder, private_folder);
    for (int i = 0; i < 100; ++i)
      if (save_torvane_run_artifact(*state, "copy", "s" + std::to_string(i), "文案包", "正文", "chat").ok()) ++saved;
    exchange.stop();
    std::cout << "exchanges=" << exchange.exchanges() << " saved=" << saved << "\n";
  }
  std::vector<std::string> made;
  for (const auto& entry : fs::directory_iterator(private_folder)) made.push_back(entry.path().filename().string());
  EXPECT_TRUE(made.empty()) << made.size() << " files made in the private folder, first " << made.front();
  // Undisturbed, the manuscript lands in the folder, named in the answer.
  auto artifacts = save_torvane_run_artifact(*state, "copy", "s-last", "文案包", "正文", "chat");
  ASSERT_TRUE(artifacts.ok()) << artifacts.error();
  ASSERT_EQ(artifacts->size(), 2u);
  const fs::path path = (*artifacts)[1]["path"].get<std::string>();
  EXPECT_EQ(path.parent_path(), folder);
  EXPECT_TRUE(fs::is_regular_file(path));
  EXPECT_EQ((*artifacts)[1]["relativePath"], "torvane/" + path.filename().string());
}

}  // namespace
}  // namespace zarvo
