// Opening the folders of a run's view: beneath a held root no link is
// followed, on the way or at the name; outside every root the real path is
// opened; the deepest held root is the one walked from.
#include "helpers/sandbox_view_folders.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>

#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

TEST(SandboxViewFolders, BeneathAHeldRootNoLinkIsFollowed) {
  testing::TempEnv env;
  const fs::path base = fs::canonical(env.root());
  const fs::path root = base / "ws";
  fs::create_directories(root / "sub" / "deep");
  fs::create_directories(base / "elsewhere" / "deep");
  testing::write_file(root / "sub" / "file.txt", "x");
  fs::create_directory_symlink(base / "elsewhere", root / "out");
  fs::create_symlink(root / "sub" / "file.txt", root / "file-link");
  fs::create_directory_symlink(base / "elsewhere", base / "outside-link");
  ASSERT_EQ(::mkfifo((root / "pipe").c_str(), 0600), 0);
  auto held = HeldFolder::open_real(root);
  ASSERT_TRUE(held.ok()) << held.error();
  const std::vector<HeldFolder> roots = {*held};
  struct Case {
    fs::path given;
    std::string bound;  // empty: refused with `kind`
    ErrorKind kind = ErrorKind::General;
  };
  const Case cases[] = {
      {root, root.string()},
      {root / "sub" / "deep", (root / "sub" / "deep").string()},
      {root / "sub" / ".." / "sub" / "deep/", (root / "sub" / "deep").string()},
      {root / "sub" / "file.txt", (root / "sub" / "file.txt").string()},
      {root / "out", "", ErrorKind::Refused},
      {root / "out" / "deep", "", ErrorKind::Refused},
      {root / "file-link", "", ErrorKind::Refused},
      {root / "missing", "", ErrorKind::NotFound},
      {root / "pipe", "", ErrorKind::InvalidInput},
      {"ws/sub", "", ErrorKind::InvalidInput},
      // Outside every root: its real path, once.
      {base / "outside-link" / "deep", (base / "elsewhere" / "deep").string()},
  };
  for (const Case& c : cases) {
    auto opened = open_view_folder(roots, c.given.string());
    if (c.bound.empty()) {
      ASSERT_FALSE(opened.ok()) << c.given << " opened as " << opened->path;
      EXPECT_EQ(opened.error_kind(), c.kind) << c.given << ": " << opened.error();
      continue;
    }
    ASSERT_TRUE(opened.ok()) << c.given << ": " << opened.error();
    EXPECT_EQ(opened->path, c.bound) << c.given;
    struct stat info {};
    ASSERT_EQ(::fstat(opened->fd.fd, &info), 0);
    struct stat named {};
    ASSERT_EQ(::lstat(c.bound.c_str(), &named), 0);
    EXPECT_EQ(info.st_ino, named.st_ino) << c.given;
  }
}

// An environment's root held inside a workspace root is walked from its own
// descriptor: a link put on the workspace's way to it since changes nothing.
TEST(SandboxViewFolders, TheDeepestHeldRootIsWalkedFrom) {
  testing::TempEnv env;
  const fs::path base = fs::canonical(env.root());
  const fs::path root = base / "ws";
  fs::create_directories(root / "real" / "env" / "bin");
  fs::create_directories(base / "elsewhere" / "env" / "bin");
  auto outer = HeldFolder::open_real(root);
  auto inner = HeldFolder::open_real(root / "real" / "env");
  ASSERT_TRUE(outer.ok() && inner.ok());
  fs::rename(root / "real", root / "moved");
  fs::create_directory_symlink(base / "elsewhere", root / "real");
  auto opened = open_view_folder({*outer, *inner}, (root / "real" / "env" / "bin").string());
  ASSERT_TRUE(opened.ok()) << opened.error();
  struct stat info {};
  struct stat moved {};
  ASSERT_EQ(::fstat(opened->fd.fd, &info), 0);
  ASSERT_EQ(::stat((root / "moved" / "env" / "bin").c_str(), &moved), 0);
  EXPECT_EQ(info.st_ino, moved.st_ino);
  // Beneath the workspace alone the link on the way is refused.
  auto refused = open_view_folder({*outer}, (root / "real" / "env" / "bin").string());
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error_kind(), ErrorKind::Refused);
}

}  // namespace
}  // namespace zarvo
