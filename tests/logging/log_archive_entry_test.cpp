// Which entries of the shared archive folder belong to a channel, and the
// retention that keeps each channel's own count.
#include <gtest/gtest.h>

#include <filesystem>

#include "logging/log_archive_entry.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

TEST(LogArchiveEntry, AcceptsOnlyTheChannelsCompressedArchives) {
  testing::TempEnv env;
  fs::path dir = env.root() / "archive";
  fs::create_directories(dir);
  struct Case {
    const char* name;
    bool accepted;
  };
  const Case cases[] = {
      {"host-1700000000000.ndjson.zst", true},
      {"host-.zst", true},
      {"hosts-1.ndjson.zst", false},
      {"renderer-1.ndjson.zst", false},
      {"HOST-1.ndjson.zst", false},
      {"host-1.ndjson", false},
      {"host", false},
  };
  for (const auto& c : cases) {
    testing::write_file(dir / c.name, "x");
    EXPECT_EQ(log_archive_entry(fs::directory_entry(dir / c.name), "host").has_value(), c.accepted) << c.name;
  }
  fs::create_directories(dir / "host-folder.zst");
  auto folder = log_archive_entry(fs::directory_entry(dir / "host-folder.zst"), "host");
  ASSERT_TRUE(folder);
  EXPECT_EQ(folder->path, dir / "host-folder.zst");
  EXPECT_EQ(folder->modified, fs::last_write_time(dir / "host-folder.zst"));
}

}  // namespace
}  // namespace zarvo
