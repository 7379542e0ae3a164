// A plugin folder whose sub-folder is exchanged again and again with a link
// to the user's key folder (renameat2 RENAME_EXCHANGE) while the plugin's
// tree is copied from it: no copy ever holds the key. Undisturbed, the tree
// copies with its own files.
#include <gtest/gtest.h>

#include <filesystem>
#include <iostream>
#include <string>

#include "plugins/plugin_package_files.h"
#include "support/parent_exchange.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

TEST(PluginCopyExchange, AnExchangedSubFolderNeverBringsTheKeyIn) {
  testing::TempEnv env;
  const fs::path source = env.root() / "plugin";
  testing::write_file(source / "manifest.txt", "plugin\n");
  testing::write_file(source / "skills" / "id_test", "harmless notes of the plugin\n");
  const fs::path ssh = env.home() / ".ssh";
  testing::write_file(ssh / "id_test", testing::kPrivateKeyText);
  const fs::path copies = env.root() / "copies";

  // Until 100 copies went through (the others met the link and were
  // refused), at most 3000 tries.
  constexpr int kThrough = 100;
  constexpr int kMostTries = 3000;
  int tries = 0;
  int copied = 0;
  std::vector<std::string> leaked;
  {
    // The link waits outside the plugin's folder, which it would refuse.
    testing::ParentFolderExchange exchange(source / "skills", ssh, env.root());
    for (; copied < kThrough && tries < kMostTries; ++tries) {
      const fs::path target = copies / std::to_string(tries);
      if (copy_plugin_tree(source, target).ok()) ++copied;
      for (const std::string& file : testing::files_holding_marker(target)) leaked.push_back(file);
    }
    exchange.stop();
    std::cout << "exchanges=" << exchange.exchanges() << " tries=" << tries << " copied=" << copied
              << " leaked=" << leaked.size() << "\n";
  }
  EXPECT_EQ(leaked, std::vector<std::string>{});
  fs::remove(env.root() / ".skills-link");  // the exchange's link

  ASSERT_TRUE(copy_plugin_tree(source, copies / "undisturbed").ok());
  EXPECT_EQ(testing::read_file(copies / "undisturbed" / "skills" / "id_test"), "harmless notes of the plugin\n");
}

}  // namespace
}  // namespace zarvo
