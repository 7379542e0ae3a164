// A batch's new files beneath a held folder (as a posts batch writes them):
// new names go in place with nothing left beside them, a name already there
// is replaced, a link at a name is replaced as the link and never written
// through, and a name that is not one plain name is refused.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "accounts/held_new_files.h"
#include "core/atomic_file.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::TempEnv;

std::string text_of(const fs::path& path) { return read_file_text(path).value(); }

size_t entries_in(const fs::path& folder) {
  size_t count = 0;
  for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder)) ++count;
  return count;
}

TEST(HeldNewFiles, NewNamesGoInPlaceAndNamesThereAreReplaced) {
  TempEnv env;
  const fs::path root = fs::canonical(env.root()) / "posts";
  fs::create_directories(root);
  ASSERT_TRUE(write_file_atomic(root / "old.json", "old").ok());
  {
    HeldNewFiles files(HeldFolder::open_real(root).value());
    EXPECT_EQ(files.write("new.json", "new").value(), false);
    EXPECT_EQ(files.write("old.json", "replaced").value(), true);
    EXPECT_EQ(files.write("new.json", "again").value(), true);
    EXPECT_TRUE(files.sync().ok());
    EXPECT_TRUE(files.write("later.json", "later").ok());
  }
  EXPECT_EQ(text_of(root / "new.json"), "again");
  EXPECT_EQ(text_of(root / "old.json"), "replaced");
  EXPECT_EQ(text_of(root / "later.json"), "later");
  EXPECT_EQ(entries_in(root), 3u) << "no temporary left beside them";
}

TEST(HeldNewFiles, ALinkAtANameIsReplacedAsTheLinkAndOtherNamesAreRefused) {
  TempEnv env;
  const fs::path root = fs::canonical(env.root()) / "posts";
  const fs::path person = fs::canonical(env.root()) / "person.txt";
  fs::create_directories(root);
  ASSERT_TRUE(write_file_atomic(person, "the person's own").ok());
  fs::create_symlink(person, root / "note-1.json");
  HeldNewFiles files(HeldFolder::open_real(root).value());
  EXPECT_TRUE(files.write("note-1.json", "post").ok());
  EXPECT_TRUE(files.sync().ok());
  EXPECT_EQ(text_of(person), "the person's own");
  EXPECT_FALSE(fs::is_symlink(fs::symlink_status(root / "note-1.json")));
  EXPECT_EQ(text_of(root / "note-1.json"), "post");
  for (const char* name : {"", ".", "..", "../x.json", "a/b.json"}) EXPECT_FALSE(files.write(name, "x").ok()) << name;
  EXPECT_FALSE(fs::exists(root.parent_path() / "x.json"));
  EXPECT_FALSE(fs::exists(root / "a"));
}

}  // namespace
}  // namespace zarvo
