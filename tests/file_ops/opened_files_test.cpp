// Opening a file an outside caller names, on a real tree: every usual way of
// naming a file outside the workspace (a link, "..", a file address, the
// process's own root in /proc, the data folder and its key files) is
// refused, a folder or a pipe is no file, and a file of the workspace, also
// through a link that stays inside, opens with its own bytes; so does a hard
// link to a file outside, which the door cannot tell from a file of the
// workspace.
#include "file_refs/opened_files.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app_state/workspace.h"
#include "file_refs/asset_url.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::write_file;

TEST(OpenedFiles, OutsideCallersOpenOnlyRegularFilesOfTheWorkspace) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  const fs::path ws = workspace_root(*state).value();
  const fs::path key = env.home() / ".ssh" / "id_test";
  write_file(key, "outside-marker");
  const fs::path data = state->store_path.parent_path();
  write_file(data / "credential.key", "sealing key");
  write_file(ws / "shots" / "pic.png", "picture");
  fs::create_symlink(ws / "shots" / "pic.png", ws / "inside-link.png");
  fs::create_symlink("shots/pic.png", ws / "relative-link.png");
  fs::create_symlink(key, ws / "key-link.png");
  fs::create_symlink(key.parent_path(), ws / "ssh-folder");
  fs::create_symlink(data / "credential.key", ws / "data-link");
  fs::create_directories(ws / "a-folder");
  ASSERT_EQ(::mkfifo((ws / "a-pipe").c_str(), 0600), 0);
  // A hard link in the workspace to the file outside is that file under a
  // name of the workspace: nothing the door can see of the opened file (its
  // path, its folder, its link count of 2, which a file linked inside the
  // workspace has too) tells that its other name lies outside, so it opens.
  // The app itself makes no such link (its media actions copy what they
  // stage); one the user or another program made is the limit the README
  // states.
  ASSERT_EQ(::link(key.c_str(), (ws / "hard-link.png").c_str()), 0);

  struct Case {
    std::string named;
    // The bytes read; none: refused.
    std::optional<std::string> bytes;
    // Where the opened file lies; empty: the workspace's picture.
    fs::path real = {};
  };
  for (const Case& c : std::vector<Case>{
           {(ws / "shots" / "pic.png").string(), "picture"},
           {(ws / "inside-link.png").string(), "picture"},
           {(ws / "relative-link.png").string(), "picture"},
           {(ws / "shots" / ".." / "shots" / "pic.png").string(), "picture"},
           {"file://" + (ws / "shots" / "pic.png").string(), "picture"},
           {"/proc/self/root" + (ws / "shots" / "pic.png").string(), "picture"},
           {(ws / "hard-link.png").string(), "outside-marker", fs::canonical(ws / "hard-link.png")},
           {key.string(), std::nullopt},
           {(ws / "key-link.png").string(), std::nullopt},
           {(ws / "ssh-folder" / "id_test").string(), std::nullopt},
           {(ws / ".." / ".ssh" / "id_test").string(), std::nullopt},
           {"file://" + key.string(), std::nullopt},
           {"file://" + (ws / "key-link.png").string(), std::nullopt},
           {"/proc/self/root" + key.string(), std::nullopt},
           {(data / "credential.key").string(), std::nullopt},
           {(ws / "data-link").string(), std::nullopt},
           {state->store_path.string(), std::nullopt},
           {(ws / "a-folder").string(), std::nullopt},
           {(ws / "a-pipe").string(), std::nullopt},
           {(ws / "missing.png").string(), std::nullopt},
       }) {
    std::optional<fs::path> local = asset_url_to_local_path(c.named);
    ASSERT_TRUE(local) << c.named;
    Result<OpenedFile> opened = open_outside_caller_file(*state, *local);
    if (!c.bytes) {
      EXPECT_FALSE(opened.ok()) << c.named << " opened " << opened.value().real_path;
      if (!opened.ok()) {
        EXPECT_NE(opened.error().find("路径「"), std::string::npos) << c.named << ": " << opened.error();
      }
      continue;
    }
    ASSERT_TRUE(opened.ok()) << c.named << ": " << opened.error();
    EXPECT_EQ(opened->real_path, c.real.empty() ? fs::canonical(ws / "shots" / "pic.png") : c.real) << c.named;
    auto bytes = read_opened_file(*opened, 1 << 20);
    ASSERT_TRUE(bytes.ok()) << bytes.error();
    EXPECT_EQ(*bytes, *c.bytes) << c.named;
  }

  // Inside a channel body another caller asked for, the one door confines;
  // for the window it opens what the person named.
  {
    OutsideCallerFiles outside(*state);
    EXPECT_FALSE(open_caller_named_file(ws / "key-link.png").ok());
    EXPECT_TRUE(open_caller_named_file(ws / "inside-link.png").ok());
  }
  auto window = open_caller_named_file(ws / "key-link.png");
  ASSERT_TRUE(window.ok()) << window.error();
  EXPECT_EQ(read_opened_file(*window, 1 << 20).value(), "outside-marker");
  EXPECT_FALSE(open_caller_named_file(ws / "a-pipe").ok());
  EXPECT_EQ(open_caller_named_file(ws / "missing.png").error_kind(), ErrorKind::NotFound);

  // The copy is of the file opened, even when the name moves on.
  auto held = open_outside_caller_file(*state, ws / "shots" / "pic.png");
  ASSERT_TRUE(held.ok()) << held.error();
  fs::remove(ws / "shots" / "pic.png");
  fs::create_symlink(key, ws / "shots" / "pic.png");
  const HeldFolder ws_held = HeldFolder::open_real(fs::canonical(ws)).value();
  ASSERT_TRUE(copy_opened_file(*held, ws_held, "copy.png").ok());
  EXPECT_EQ(testing::read_file(ws / "copy.png"), "picture");
  EXPECT_FALSE(read_opened_file(*held, 3).ok());

  // A path a check resolved opens only while no link lies on it: a name or
  // a folder swapped for a link since leads nowhere.
  write_file(ws / "checked" / "inner" / "pic.png", "checked picture");
  const fs::path real = fs::canonical(ws / "checked" / "inner" / "pic.png");
  auto before = open_real_path(real);
  ASSERT_TRUE(before.ok() && *before) << (before.ok() ? "none" : before.error());
  EXPECT_EQ(read_opened_file(**before, 1 << 20).value(), "checked picture");
  fs::rename(ws / "checked" / "inner", ws / "checked" / "moved");
  fs::create_directories(env.home() / ".ssh" / "inner");
  write_file(env.home() / ".ssh" / "inner" / "pic.png", "outside-marker");
  fs::create_symlink(env.home() / ".ssh" / "inner", ws / "checked" / "inner");
  auto through_folder = open_real_path(real);
  ASSERT_TRUE(through_folder.ok()) << through_folder.error();
  EXPECT_FALSE(*through_folder);
  fs::remove(ws / "checked" / "inner");
  fs::create_directories(ws / "checked" / "inner");
  fs::create_symlink(key, ws / "checked" / "inner" / "pic.png");
  auto through_name = open_real_path(real);
  ASSERT_TRUE(through_name.ok()) << through_name.error();
  EXPECT_FALSE(*through_name);
}

}  // namespace
}  // namespace zarvo
