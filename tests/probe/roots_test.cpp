// Finding the desktop root from the working folder, and the output root.
#include <gtest/gtest.h>

#include "bin/zarvo_runtime_probe/probe_roots.h"
#include "probe/probe_tree.h"

namespace probe {
namespace {

TEST(DesktopRoot, WalksUpToTheFolderWithTheManifestAndTheEntrySource) {
  testing::TempFolder tmp;
  fs::path repo = tmp.path() / "repo";
  testing::make_source_layout(repo);
  fs::create_directories(repo / "src/agent/deep");
  struct Case {
    fs::path start;
    fs::path desktop;
  };
  testing::make_source_layout(tmp.path() / "outer" / "desktop/zarvo");
  fs::create_directories(tmp.path() / "outer" / "tools");
  const Case cases[] = {
      {repo, repo},
      {repo / "src/agent/deep", repo},
      {tmp.path() / "outer", tmp.path() / "outer" / "desktop/zarvo"},
      {tmp.path() / "outer" / "tools", tmp.path() / "outer" / "desktop/zarvo"},
  };
  for (const Case& c : cases) {
    Result<ProbeRoots> roots = find_desktop_root(std::nullopt, c.start);
    ASSERT_TRUE(roots) << roots.error();
    EXPECT_EQ(roots->desktop_root, c.desktop) << c.start;
    EXPECT_EQ(roots->repo_root, c.desktop);
    EXPECT_EQ(roots->output_root, c.desktop / "target/runtime-probe");
    EXPECT_TRUE(fs::is_directory(roots->output_root));
  }
  // The candidate itself wins over a shell folder inside it.
  testing::make_source_layout(repo / "desktop/zarvo");
  EXPECT_EQ(find_desktop_root(std::nullopt, repo)->desktop_root, repo);
}

TEST(DesktopRoot, PassesOverHalfLayoutsAndNamesTheStartWhenNothingQualifies) {
  testing::TempFolder tmp;
  testing::write_text(tmp.path() / "a" / "CMakeLists.txt", "");
  testing::write_text(tmp.path() / "a" / "b" / "src/main.cpp", "");
  fs::path start = tmp.path() / "a" / "b";
  Result<ProbeRoots> roots = find_desktop_root(std::nullopt, start);
  ASSERT_FALSE(roots);
  EXPECT_EQ(roots.error(), "could not find desktop/zarvo from " + start.string());
}

TEST(DesktopRoot, TakesTheOutputOverrideAsTypedAndSaysWhenItCannotBeMade) {
  testing::TempFolder tmp;
  testing::make_source_layout(tmp.path());
  Result<ProbeRoots> roots = find_desktop_root(fs::path(tmp.path() / "runs" / "here"), tmp.path());
  ASSERT_TRUE(roots);
  EXPECT_EQ(roots->output_root, tmp.path() / "runs" / "here");
  EXPECT_TRUE(fs::is_directory(roots->output_root));
  testing::write_text(tmp.path() / "blocker", "x");
  Result<ProbeRoots> blocked = find_desktop_root(fs::path(tmp.path() / "blocker" / "out"), tmp.path());
  ASSERT_FALSE(blocked);
  EXPECT_TRUE(blocked.error().starts_with("failed to create " + (tmp.path() / "blocker" / "out").string() + ": "))
      << blocked.error();
}

// Every module the scenarios look for is where the table says, in this
// checkout: a module that moves fails here, never a scenario in the field.
TEST(SourceModules, EveryRowNamesAPathOfThisCheckout) {
  fs::path checkout = ZARVO_SOURCE_DIR;
  for (const SourceModule& row : source_modules())
    EXPECT_TRUE(fs::exists(checkout / std::string(row.path))) << row.module << " -> " << row.path;
  EXPECT_TRUE(fs::exists(checkout / kDesktopManifest));
  EXPECT_TRUE(fs::exists(checkout / kDesktopEntrySource));
}

}  // namespace
}  // namespace probe
