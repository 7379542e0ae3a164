// Workspace roots, the cached root and the standard folders.
#include <gtest/gtest.h>

#include "app_state/app_state.h"
#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "app_state/store_load.h"
#include "app_state/workspace.h"
#include "app_state/workspace_root_standing.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::TempEnv;
using testing::write_file;

TEST(Workspace, BaseAndRootOfASpace) {
  TempEnv env;
  fs::path base = env.home() / ".zarvo";
  for (Json settings : {Json(), Json::object(), Json{{"workspace_dir", nullptr}}, Json{{"workspace_dir", 5}},
                        Json{{"workspace_dir", ""}}, Json{{"workspace_dir", " \t "}}}) {
    EXPECT_EQ(workspace_base_dir(settings), base) << settings.dump();
    auto root = active_space_workspace_root(settings, "default");
    ASSERT_TRUE(root.ok());
    EXPECT_EQ(*root, base / "spaces" / "default");
  }
  fs::path chosen = env.root() / "chosen";
  Json padded{{"workspace_dir", "  " + chosen.string() + "  "}};
  EXPECT_EQ(*active_space_workspace_root(padded, "default"), chosen);
  EXPECT_EQ(*active_space_workspace_root(padded, "s2"), chosen / "spaces" / "s2");
  // Naming the default base exactly keeps the default layout; a trailing
  // separator makes it a chosen folder.
  EXPECT_EQ(*active_space_workspace_root(Json{{"workspace_dir", base.string()}}, "default"),
            base / "spaces" / "default");
  EXPECT_EQ(*active_space_workspace_root(Json{{"workspace_dir", base.string() + "/"}}, "default"),
            fs::path(base.string() + "/"));
  for (const char* f : {"manuscripts", "knowledge", "media", "cover", "torvane/profile", "memory", "assets",
                        "chatrooms", "remotion-elements"})
    EXPECT_TRUE(fs::is_directory(chosen / f)) << f;
}

TEST(Workspace, StandardFoldersStopAtTheFirstFailure) {
  TempEnv env;
  fs::path root = env.root() / "r";
  write_file(root / "memory", "a file where a folder belongs");
  auto st = ensure_workspace_dirs(root);
  ASSERT_FALSE(st.ok());
  EXPECT_NE(st.error().find("(os error"), std::string::npos);
  EXPECT_TRUE(fs::is_directory(root / "torvane" / "profile"));
  EXPECT_FALSE(fs::exists(root / "assets"));
}

TEST(Workspace, CachedRootAndRefresh) {
  TempEnv env;
  auto state = make_app_state(app_store_path(), std::make_unique<AppStore>(initial_app_store()), fs::path());
  auto root = workspace_root(*state);
  ASSERT_TRUE(root.ok()) << root.error();
  EXPECT_EQ(*root, env.home() / ".zarvo" / "spaces" / "default");
  fs::remove_all(*root / "media");
  EXPECT_TRUE(workspace_root(*state).ok());
  EXPECT_TRUE(fs::is_directory(*root / "media"));

  fs::path chosen = env.root() / "elsewhere";
  Json settings{{"workspace_dir", chosen.string()}};
  ASSERT_TRUE(change_store(*state, [&](AppStore& s) { return s.settings = settings; }).ok());
  EXPECT_EQ(*workspace_root(*state), *root);  // no refresh yet
  ASSERT_TRUE(refresh_workspace_root(*state, settings, "default").ok());
  EXPECT_EQ(*workspace_root(*state), chosen);
  auto knowledge = advisor_knowledge_dir(*state, "a/b.c");
  ASSERT_TRUE(knowledge.ok());
  EXPECT_EQ(*knowledge, chosen / "advisors" / "a-b-c" / "knowledge");
  EXPECT_EQ(*advisor_knowledge_dir(*state, ""), chosen / "advisors" / "root" / "knowledge");

  state->workspace_root_cache.mark_broken();
  EXPECT_EQ(workspace_root(*state).error(), "workspace root cache lock 已损坏");
}

// The root is opened when it is chosen and then held: every later use is
// that one folder, until a switch to another root replaces it. Once the
// root's name leads elsewhere, nothing is made in either folder: the
// change is refused with the reason.
TEST(Workspace, TheRootIsHeldFromItsChoiceUntilTheNextOne) {
  TempEnv env;
  auto state = make_app_state(app_store_path(), std::make_unique<AppStore>(initial_app_store()), fs::path());
  fs::path first = env.root() / "first";
  Json settings{{"workspace_dir", first.string()}};
  ASSERT_TRUE(change_store(*state, [&](AppStore& s) { return s.settings = settings; }).ok());
  ASSERT_TRUE(refresh_workspace_root(*state, settings, "default").ok());
  auto held = held_workspace_root(*state);
  ASSERT_TRUE(held.ok()) << held.error();
  EXPECT_EQ(held->path(), first);
  EXPECT_EQ(held_workspace_root(*state)->fd(), held->fd()) << "one descriptor, opened once";

  // Neither where the folder went (where nothing reads it) nor what the
  // name leads to since.
  fs::rename(first, env.root() / "moved");
  fs::create_directories(first);
  auto media = held_workspace_folder(*state, "media/generated");
  ASSERT_FALSE(media.ok());
  EXPECT_EQ(media.error(), kWorkspaceRootLostText);
  EXPECT_FALSE(fs::exists(env.root() / "moved" / "media" / "generated"));
  EXPECT_FALSE(fs::exists(first / "media"));

  // Another root chosen replaces the one held.
  fs::path second = env.root() / "second";
  Json other{{"workspace_dir", second.string()}};
  ASSERT_TRUE(change_store(*state, [&](AppStore& s) { return s.settings = other; }).ok());
  ASSERT_TRUE(refresh_workspace_root(*state, other, "default").ok());
  auto replaced = held_workspace_root(*state);
  ASSERT_TRUE(replaced.ok()) << replaced.error();
  EXPECT_EQ(replaced->path(), second);
  ASSERT_TRUE(replaced->make_folders("assets/x").ok());
  EXPECT_TRUE(fs::is_directory(second / "assets" / "x"));
}

TEST(Workspace, SubjectLibraryCarryOver) {
  TempEnv env;
  auto state = make_app_state(app_store_path(), std::make_unique<AppStore>(initial_app_store()), env.root() / "w");
  fs::path root = env.root() / "w";
  write_file(root / "subjects" / "catalog.json", "[]");
  auto dir = ensure_subjects_dir(*state);
  ASSERT_TRUE(dir.ok()) << dir.error();
  EXPECT_TRUE(fs::exists(root / "assets" / "catalog.json"));
  EXPECT_FALSE(fs::exists(root / "subjects"));
  // A library already in place is never merged or overwritten.
  write_file(root / "subjects" / "catalog.json", "[1]");
  ASSERT_TRUE(ensure_subjects_dir(*state).ok());
  EXPECT_TRUE(fs::exists(root / "subjects" / "catalog.json"));
}

}  // namespace
}  // namespace zarvo
