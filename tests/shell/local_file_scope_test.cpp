// The asset protocol's file scope: files under the scope folders are served,
// the store and anything that resolves outside are refused.
#include <gtest/gtest.h>

#include <filesystem>

#include "shell/local_file_scope.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::TempEnv;
using testing::write_file;

TEST(LocalFileScope, ServesScopeFilesAndRefusesEverythingElse) {
  TempEnv env;
  const fs::path home = env.home();
  write_file(home / ".zarvo/spaces/default/media/clip.mp4", "video");
  write_file(home / ".zarvo/zarvo-state.json", "{}");
  write_file(home / ".zarvo/auth-state.json", "{}");
  write_file(env.app_data() / "zarvo-state.json", "{}");
  write_file(env.app_data() / "notes.txt", "app data");
  write_file(home / "secret.txt", "secret");
  write_file(home / "Documents/project/Zarvo/v.mp4", "deep");
  write_file(home / "Documents/project/v.mp4", "outside");
  write_file(home / ".zarvo.migrated-2024/a.png", "migrated");
  write_file(home / ".local/share/Zarvo/b.png", "local");
  fs::create_symlink(home / "secret.txt", home / ".zarvo/link-out.txt");

  ScopeFolders folders = scope_folders_from_environment();
  // Missing files are told apart from refused ones by kind (the window answers
  // 404 for one and 403 for the other), never by reading the text.
  enum class Want { Served, Refused, Missing };
  struct Case {
    fs::path path;
    Want want;
  };
  const std::string h = home.string();
  const Case cases[] = {
      {home / ".zarvo/spaces/default/media/clip.mp4", Want::Served},
      {home / "Documents/project/Zarvo/v.mp4", Want::Served},
      {home / ".zarvo.migrated-2024/a.png", Want::Served},
      {home / ".local/share/Zarvo/b.png", Want::Served},
      {home / ".zarvo/zarvo-state.json", Want::Refused},
      {home / ".zarvo/auth-state.json", Want::Refused},
      {env.app_data() / "zarvo-state.json", Want::Refused},
      {env.app_data() / "notes.txt", Want::Refused},
      {home / "Documents/project/v.mp4", Want::Refused},
      {fs::path(h + "/.zarvo/../secret.txt"), Want::Refused},
      {fs::path(h + "/.zarvo/spaces/../../secret.txt"), Want::Refused},
      {home / ".zarvo/link-out.txt", Want::Refused},
      {home / ".zarvo/missing.txt", Want::Missing},
      {home / ".zarvo/spaces", Want::Missing},
      {fs::path(h + "/.zarvo/a%00b"), Want::Refused},  // decodes to a NUL byte
  };
  for (const auto& c : cases) {
    auto resolved = resolve_scoped_local_file(folders, c.path.string());
    ASSERT_EQ(resolved.ok(), c.want == Want::Served) << c.path << (resolved.ok() ? "" : ": " + resolved.error());
    if (resolved.ok()) continue;
    const bool missing = c.want == Want::Missing;
    EXPECT_EQ(resolved.error_kind(), missing ? ErrorKind::NotFound : ErrorKind::Refused) << c.path;
    EXPECT_EQ(resolved.error().rfind(missing ? "not found: " : "refused: ", 0), 0u) << resolved.error();
  }
  // The URL form arrives percent-encoded.
  write_file(home / ".zarvo/中文 名.txt", "x");
  std::string encoded = h + "/.zarvo/%E4%B8%AD%E6%96%87%20%E5%90%8D.txt";
  EXPECT_TRUE(resolve_scoped_local_file(folders, encoded).ok());
  EXPECT_TRUE(resolve_scoped_local_file(folders, h + "/.zarvo/%2E%2E/secret.txt").error().rfind("refused", 0) == 0);
}

TEST(LocalFileScope, PatternsMatchWholeComponents) {
  EXPECT_TRUE(path_matches_scope_pattern("/h/.zarvo/a/b/c.txt", "/h/.zarvo/**"));
  EXPECT_FALSE(path_matches_scope_pattern("/h/.zarvo-x/c.txt", "/h/.zarvo/**"));
  EXPECT_TRUE(path_matches_scope_pattern("/h/.zarvo.migrated-1/c", "/h/.zarvo.migrated-*/**"));
  EXPECT_TRUE(path_matches_scope_pattern("/d/a/b/Zarvo/x", "/d/**/Zarvo/**"));
  EXPECT_TRUE(path_matches_scope_pattern("/d/Zarvo/x", "/d/**/Zarvo/**"));
  EXPECT_FALSE(path_matches_scope_pattern("/d/a/zarvo/x", "/d/**/Zarvo/**"));
}

TEST(LocalFileScope, ByteRanges) {
  struct Case {
    const char* header;
    bool ok;
    bool has_range;
    uint64_t first, length;
  };
  const Case cases[] = {
      {"", true, false, 0, 0},
      {"bytes=0-99", true, true, 0, 100},
      {"bytes=100-", true, true, 100, 900},
      {"bytes=-10", true, true, 990, 10},
      {"bytes=900-5000", true, true, 900, 100},
      {"bytes=1000-", false, false, 0, 0},
      {"bytes=50-10", false, false, 0, 0},
      {"bytes=0-1,5-9", true, false, 0, 0},
      {"items=0-1", true, false, 0, 0},
  };
  for (const auto& c : cases) {
    auto range = parse_byte_range(c.header, 1000);
    ASSERT_EQ(range.ok(), c.ok) << c.header;
    if (!c.ok) continue;
    ASSERT_EQ(range->has_value(), c.has_range) << c.header;
    if (c.has_range) {
      EXPECT_EQ((*range)->first, c.first) << c.header;
      EXPECT_EQ((*range)->length, c.length) << c.header;
    }
  }
}

}  // namespace
}  // namespace zarvo
