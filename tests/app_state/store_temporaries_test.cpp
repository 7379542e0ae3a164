// The start's sweep of what killed writers left: the stale temporaries of
// the data folder's and the workspace's listed folders go, a live writer's
// stay, and in the workspace nothing is reached through a link.
#include "app_state/store_temporaries.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "support/dead_process.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

using testing::write_file;

// A temporary of a writer that has ended, and of this one (newer than its
// start).
std::string dead_temporary(const std::string& name) {
  static const std::string dead = testing::dead_pid_text();
  return name + ".tmp-" + dead + "-1";
}
std::string live_temporary(const std::string& name) { return name + ".tmp-" + std::to_string(::getpid()) + "-1"; }

TEST(StoreTemporaries, TheWorkspaceSweepGoesBeneathTheHeldRootOnly) {
  testing::TempEnv env;
  const fs::path root = env.root() / "ws";
  const fs::path outside = env.root() / "outside";
  const std::string stale = dead_temporary("notes.md");
  // Stale ones in the root, in a listed folder, below a folder listed with
  // its subfolders, and a staged folder holding a link to the outside.
  for (const fs::path& at : {root, root / "memory", root / "manuscripts" / "a" / "b"})
    write_file(at / stale, "cut off");
  write_file(root / "skills" / dead_temporary("pkg") / "SKILL.md", "staged");
  fs::create_directory_symlink(outside, root / "skills" / dead_temporary("pkg") / "link");
  write_file(root / "memory" / live_temporary("catalog.json"), "being written");
  // The person's own temporaries behind links in place of a listed folder
  // and of a folder below one.
  write_file(outside / stale, "the person's draft");
  fs::create_directory_symlink(outside, root / "knowledge");
  fs::create_directory_symlink(outside, root / "manuscripts" / "linked");

  auto held = HeldFolder::open_real(fs::canonical(root));
  ASSERT_TRUE(held.ok()) << held.error();
  EXPECT_EQ(remove_stale_workspace_temporaries(*held), 4u);
  for (const fs::path& at : {root, root / "memory", root / "manuscripts" / "a" / "b"})
    EXPECT_FALSE(fs::exists(at / stale)) << at;
  EXPECT_FALSE(fs::exists(fs::symlink_status(root / "skills" / dead_temporary("pkg"))));
  EXPECT_TRUE(fs::exists(root / "memory" / live_temporary("catalog.json")));
  EXPECT_TRUE(fs::exists(outside / stale));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(root / "knowledge")));
}

TEST(StoreTemporaries, TheDataFolderSweepRemovesItsStaleOnes) {
  testing::TempEnv env;
  const fs::path data = env.app_data();
  write_file(data / dead_temporary("zarvo-state.json"), "cut off");
  write_file(data / "sessions" / dead_temporary("s1.json"), "cut off");
  write_file(data / "sessions" / live_temporary("s2.json"), "being written");
  write_file(data / "sessions" / "s3.json", "a session");
  EXPECT_EQ(remove_stale_store_temporaries(data / "zarvo-state.json"), 2u);
  EXPECT_FALSE(fs::exists(data / dead_temporary("zarvo-state.json")));
  EXPECT_FALSE(fs::exists(data / "sessions" / dead_temporary("s1.json")));
  EXPECT_TRUE(fs::exists(data / "sessions" / live_temporary("s2.json")));
  EXPECT_TRUE(fs::exists(data / "sessions" / "s3.json"));
}

}  // namespace
}  // namespace zarvo
