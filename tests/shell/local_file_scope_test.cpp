// The asset protocol's file scope: files under the scope folders and in the
// workspace chosen now are served, the store and anything that resolves
// outside are refused, and a link left in the workspace is never followed.
#include <gtest/gtest.h>

#include <filesystem>

#include "app_state/app_state.h"
#include "app_state/settings_keys.h"
#include "app_state/workspace.h"
#include "file_refs/file_confinement.h"
#include "shell/local_file_scope.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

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

// The workspace named by the settings, its active space's root moved there
// as saving 工作区目录 moves it.
void choose_workspace(AppState& state, const fs::path& base) {
  auto changed = change_app_settings(state, [&](Json& settings, bool&) -> Result<Json> {
    settings[settings_key::kWorkspaceDir] = base.string();
    return settings;
  });
  ASSERT_TRUE(changed.ok()) << changed.error();
  auto root = refresh_workspace_root(state, *changed, "default");
  ASSERT_TRUE(root.ok()) << root.error();
}

TEST(LocalFileScope, AssetsOfTheChosenWorkspaceAreServedAndItsLinksAreNot) {
  TempEnv env;
  const fs::path home = env.home();
  // The program's own scope check, as it installs it at start-up.
  install_local_file_scope_check(
      [](const fs::path& real) { return is_in_local_file_scope(scope_folders_from_environment(), real); });
  const ScopeFolders folders = scope_folders_from_environment();
  auto state = testing::make_test_app_state(env, Json::object());
  const fs::path ws2 = home / "ws2", ws3 = home / "ws3";
  choose_workspace(*state, ws2);
  const fs::path root = workspace_root(*state).value();
  ASSERT_EQ(root.string().rfind(ws2.string(), 0), 0u) << root;
  ASSERT_EQ(fs::weakly_canonical(root / "media/../../secret.wav"), home / "secret.wav");

  write_file(root / "media/imports/sample.wav", "RIFF-wav");
  write_file(root / "media/covers/clip.png", "png");
  write_file(ws2 / "spaces/other/media/imports/b.wav", "other space");
  write_file(ws2 / "credential.key", "key");
  write_file(home / "secret.wav", "secret");
  write_file(home / "Documents/Zarvo/kept.png", "scope");
  write_file(home / "elsewhere/inner.wav", "elsewhere");
  fs::create_symlink(home / "secret.wav", root / "media/imports/out.wav");
  fs::create_symlink(root / "media/imports/sample.wav", root / "media/imports/in.wav");
  fs::create_symlink(home / "Documents/Zarvo/kept.png", root / "media/to-scope.png");
  fs::create_symlink(home / "elsewhere", root / "media/linked");
  // A person's own link outside the workspace is theirs to make.
  fs::create_symlink(home / "Documents", home / "docs");

  enum class Want { Served, Refused, Missing };
  struct Case {
    fs::path path;
    Want want;
  };
  const Case cases[] = {
      {root / "media/imports/sample.wav", Want::Served},
      {ws2 / "spaces/other/media/imports/b.wav", Want::Served},
      {home / "Documents/Zarvo/kept.png", Want::Served},
      {home / "docs/Zarvo/kept.png", Want::Served},
      {root / "media/imports/out.wav", Want::Refused},
      {root / "media/imports/in.wav", Want::Refused},
      {root / "media/to-scope.png", Want::Refused},
      {root / "media/linked/inner.wav", Want::Refused},
      {fs::path(root.string() + "/media/../../secret.wav"), Want::Refused},
      {ws2 / "credential.key", Want::Refused},
      {env.app_data() / "zarvo-state.json", Want::Refused},
      {home / "secret.wav", Want::Refused},
      {root / "media/imports/missing.wav", Want::Missing},
      {root / "media", Want::Missing},
  };
  for (const Case& c : cases) {
    auto opened = open_window_asset(state.get(), folders, c.path.string());
    ASSERT_EQ(opened.ok(), c.want == Want::Served) << c.path << (opened.ok() ? "" : ": " + opened.error());
    if (!opened.ok()) {
      EXPECT_EQ(opened.error_kind(), c.want == Want::Missing ? ErrorKind::NotFound : ErrorKind::Refused)
          << c.path << ": " << opened.error();
      continue;
    }
    // What is served is what was opened.
    auto bytes = read_opened_file(*opened, 1 << 20);
    ASSERT_TRUE(bytes.ok()) << bytes.error();
    EXPECT_FALSE(bytes->empty()) << c.path;
  }
  EXPECT_EQ(*read_opened_file(*open_window_asset(state.get(), folders, (root / "media/imports/sample.wav").string()),
                              1 << 20),
            "RIFF-wav");

  // Before the state is built only the scope's folders are served.
  EXPECT_TRUE(open_window_asset(nullptr, folders, (home / "Documents/Zarvo/kept.png").string()).ok());
  EXPECT_EQ(open_window_asset(nullptr, folders, (root / "media/imports/sample.wav").string()).error_kind(),
            ErrorKind::Refused);

  // The root moved and a link left at its name: what the link leads to is
  // not served, nor is the moved root, which is no longer the chosen folder.
  write_file(home / "elsewhere/media/imports/sample.wav", "swapped in");
  fs::rename(ws2, home / "ws2-moved");
  fs::create_directory_symlink(home / "elsewhere", ws2);
  auto swapped = open_window_asset(state.get(), folders, (root / "media/imports/sample.wav").string());
  ASSERT_FALSE(swapped.ok()) << swapped->real_path;
  EXPECT_EQ(swapped.error_kind(), ErrorKind::Refused) << swapped.error();
  fs::remove(ws2);
  fs::rename(home / "ws2-moved", ws2);

  // A folder no longer chosen leaves the scope from the moment another is.
  write_file(ws3 / "spaces/default/media/imports/c.wav", "ws3");
  choose_workspace(*state, ws3);
  auto left = open_window_asset(state.get(), folders, (root / "media/imports/sample.wav").string());
  ASSERT_FALSE(left.ok());
  EXPECT_EQ(left.error_kind(), ErrorKind::Refused) << left.error();
  EXPECT_TRUE(open_window_asset(state.get(), folders, (ws3 / "spaces/default/media/imports/c.wav").string()).ok());
  install_local_file_scope_check({});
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
