// New files flushed together, each on its own (as a posts batch writes
// them): new files go in unflushed and are counted, a file that replaces
// another is flushed before its rename, nothing but the targets is left in
// the folders, and after `sync` writes are flushed one by one again.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "core/atomic_file.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::TempEnv;

std::string text_of(const fs::path& path) { return read_file_text(path).value(); }

TEST(NewFilesFlushedEachOnItsOwn, NewFilesWaitForTheSyncAndReplacementsDoNot) {
  TempEnv env;
  const fs::path root = env.root() / "files";
  fs::create_directories(root);
  const fs::path a = root / "a";
  const fs::path b = root / "b";
  fs::create_directories(a);
  fs::create_directories(b);
  ASSERT_TRUE(write_file_atomic(a / "old.json", "old").ok());
  {
    NewFilesSyncedTogether batch(NewFilesSyncedTogether::Flush::each_file);
    for (int i = 0; i < 5; ++i) ASSERT_TRUE(write_file_atomic(a / ("n" + std::to_string(i) + ".json"), "new").ok());
    ASSERT_TRUE(write_file_atomic(b / "other.json", "b").ok());
    ASSERT_TRUE(write_file_atomic(a / "old.json", "replaced").ok());
    EXPECT_EQ(batch.deferred(), 6u);
    ASSERT_TRUE(batch.sync().ok());
    // Past the sync nothing waits any more.
    ASSERT_TRUE(write_file_atomic(a / "late.json", "late").ok());
    EXPECT_EQ(batch.deferred(), 6u);
    EXPECT_TRUE(batch.sync().ok());
  }
  EXPECT_EQ(text_of(a / "n4.json"), "new");
  EXPECT_EQ(text_of(a / "old.json"), "replaced");
  EXPECT_EQ(text_of(b / "other.json"), "b");
  size_t entries = 0;
  for (const auto& entry : fs::directory_iterator(a)) {
    ++entries;
    EXPECT_EQ(entry.path().extension(), ".json") << entry.path();
  }
  EXPECT_EQ(entries, 7u);
}

TEST(NewFilesFlushedEachOnItsOwn, AFailedWriteLeavesNothingAndTheRestAreSynced) {
  TempEnv env;
  const fs::path root = env.root() / "files";
  fs::create_directories(root);
  NewFilesSyncedTogether batch(NewFilesSyncedTogether::Flush::each_file);
  ASSERT_TRUE(write_file_atomic(root / "kept.json", "kept").ok());
  // A target whose folder does not exist: the write fails, nothing stays.
  EXPECT_FALSE(write_file_atomic(root / "missing" / "x.json", "x").ok());
  EXPECT_TRUE(batch.sync().ok());
  EXPECT_EQ(text_of(root / "kept.json"), "kept");
  EXPECT_FALSE(fs::exists(root / "missing"));
}

}  // namespace
}  // namespace zarvo
