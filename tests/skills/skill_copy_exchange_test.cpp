// A local skill whose sub-folder is exchanged again and again with a link to
// the user's key folder (renameat2 RENAME_EXCHANGE, as a local program or the
// agent's commands can) while the skill is installed from it: no installed
// copy ever holds the key. Undisturbed, the skill installs with its own files.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "skills/skill_installer.h"
#include "support/parent_exchange.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

using testing::write_file;

TEST(SkillCopyExchange, AnExchangedSubFolderNeverBringsTheKeyIn) {
  testing::TempEnv env;
  const fs::path local = env.root() / "local";
  write_file(local / "k" / "SKILL.md", "---\nname: k\n---\nUse the notes.\n");
  write_file(local / "k" / "sub" / "id_test", "harmless notes of the skill\n");
  const fs::path ssh = env.home() / ".ssh";
  write_file(ssh / "id_test", testing::kPrivateKeyText);
  const fs::path workspace = env.root() / "ws";
  fs::create_directories(workspace);
  const RepoSkillInstallRequest request{.source = local.string(),
                                        .scope = "workspace",
                                        .workspace_root = workspace.string()};
  const fs::path installed = workspace / "skills";

  // Until 100 installs went through (the others met the link and were
  // refused), at most 3000 tries.
  constexpr int kThrough = 100;
  constexpr int kMostTries = 3000;
  int tries = 0;
  int copied = 0;
  int leaked = 0;
  std::string first_leak;
  {
    // The link waits outside the skill's folder, which it would refuse.
    testing::ParentFolderExchange exchange(local / "k" / "sub", ssh, local);
    for (; copied < kThrough && tries < kMostTries; ++tries) {
      if (install_repo_skills(request, env.root() / "user").ok()) ++copied;
      std::vector<std::string> found = testing::files_holding_marker(installed);
      if (found.empty()) continue;
      ++leaked;
      if (first_leak.empty()) first_leak = found.front();
    }
    exchange.stop();
    std::cout << "exchanges=" << exchange.exchanges() << " tries=" << tries << " installed=" << copied
              << " leaked=" << leaked << "\n";
  }
  EXPECT_EQ(leaked, 0) << "the key stood in the skills folder after " << leaked << " of " << tries
                       << " installs, first " << first_leak;
  fs::remove(local / ".sub-link");  // the exchange's link

  auto undisturbed = install_repo_skills(request, env.root() / "user");
  ASSERT_TRUE(undisturbed.ok()) << undisturbed.error();
  EXPECT_EQ(testing::read_file(installed / "k" / "sub" / "id_test"), "harmless notes of the skill\n");
  EXPECT_EQ(testing::files_holding_marker(installed), std::vector<std::string>{});
}

}  // namespace
}  // namespace zarvo
