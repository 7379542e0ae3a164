// Manuscript paths from outside confined to the root, package files and the
// theme folders beside "manuscripts".
#include <gtest/gtest.h>

#include "app_state/app_state.h"
#include "app_state/store_load.h"
#include "app_state/workspace.h"
#include "helpers/manuscript_paths.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::TempEnv;
using testing::write_file;

TEST(ManuscriptPaths, ResolveAgainstTheActiveSpace) {
  TempEnv env;
  auto state = make_app_state(app_store_path(), std::make_unique<AppStore>(initial_app_store()), fs::path());
  fs::path root = *workspace_manuscripts_dir(*state);
  fs::remove_all(root);
  auto empty = resolve_manuscript_path(*state, "");
  ASSERT_TRUE(empty.ok()) << empty.error();
  EXPECT_EQ(*empty, root);
  EXPECT_TRUE(fs::is_directory(root));
  EXPECT_EQ(*resolve_manuscript_path(*state, "a/../b.md"), root / "b.md");
  EXPECT_EQ(resolve_manuscript_path(*state, "../x").error(), "Path is outside manuscripts root");
}

TEST(ManuscriptPaths, ResolveTable) {
  TempEnv env;
  fs::path root = env.root() / "ws" / "manuscripts";
  fs::create_directories(root / "sub");
  fs::create_directories(env.root() / "elsewhere");
  fs::create_directory_symlink(env.root() / "elsewhere", root / "out-link");
  fs::create_directory_symlink(root / "sub", root / "in-link");
  fs::create_symlink(env.root() / "elsewhere" / "new.md", root / "dangling.md");
  struct Case {
    std::string path;
    std::optional<fs::path> want;  // none: refused
  } cases[] = {
      {"", root},
      {".", root},
      {"a/../b.md", root / "b.md"},
      {"sub\\c.md", root / "sub" / "c.md"},
      {"./sub//d.md", root / "sub" / "d.md"},
      {"sub/../../manuscripts/e.md", root / "e.md"},
      {(root / "sub" / "f.md").string(), root / "sub" / "f.md"},
      {(root / "sub" / ".." / "g.md").string(), root / "g.md"},
      {"in-link/h.md", root / "in-link" / "h.md"},
      {"../x", std::nullopt},
      {"a/../../x", std::nullopt},
      {"..\\x", std::nullopt},
      {"/etc/passwd", std::nullopt},
      {(root.parent_path() / "manuscripts-other" / "x.md").string(), std::nullopt},
      {"C:\\Windows\\x.md", std::nullopt},
      {"\\\\server\\share\\x.md", std::nullopt},
      {"out-link/x.md", std::nullopt},
      {"out-link", std::nullopt},
      {"dangling.md", std::nullopt},
  };
  for (const Case& c : cases) {
    auto got = resolve_path_under_manuscripts_root(root, c.path);
    if (c.want) {
      ASSERT_TRUE(got.ok()) << c.path << ": " << got.error();
      EXPECT_EQ(*got, *c.want) << c.path;
    } else {
      ASSERT_FALSE(got.ok()) << c.path << " -> " << *got;
      EXPECT_EQ(got.error(), "Path is outside manuscripts root") << c.path;
    }
  }
}

TEST(ManuscriptPaths, PackageManifestKindAndEntry) {
  TempEnv env;
  fs::path pkg = env.root() / "pkg";
  EXPECT_FALSE(has_package_manifest(pkg));
  EXPECT_EQ(read_package_kind(pkg), std::nullopt);
  fs::create_directories(pkg / "manifest.json");  // a folder, not a file
  EXPECT_FALSE(has_package_manifest(pkg));
  fs::remove_all(pkg);
  write_file(pkg / "manifest.json", R"({"packageKind": "  ", "kind": " Post "})");
  EXPECT_TRUE(has_package_manifest(pkg));
  EXPECT_FALSE(has_package_manifest(pkg / "manifest.json"));
  EXPECT_EQ(read_package_kind(pkg), "post");
  write_file(pkg / "manifest.json", R"({"packageKind": "Article", "kind": "post"})");
  EXPECT_EQ(read_package_kind(pkg), "article");
  write_file(pkg / "manifest.json", "not json");
  EXPECT_EQ(read_package_kind(pkg), std::nullopt);

  struct Case {
    Json manifest;
    fs::path want;
  } cases[] = {
      {Json{{"entry", "body/main.md"}}, pkg / "body" / "main.md"},
      {Json{{"entry", "../../x.md"}}, pkg / "content.md"},
      {Json{{"entry", "/etc/passwd"}}, pkg / "content.md"},
      {Json{{"entry", "a/./b.md"}}, pkg / "content.md"},
      {Json{{"entry", "  "}}, pkg / "content.md"},
      {Json{{"entry", 5}}, pkg / "content.md"},
      {Json::object(), pkg / "content.md"},
  };
  for (const Case& c : cases) EXPECT_EQ(package_entry_path(pkg, &c.manifest), c.want) << c.manifest.dump();
  EXPECT_EQ(package_entry_path(pkg, nullptr), pkg / "content.md");
  EXPECT_EQ(package_master_html_path(pkg, "cover"), pkg / "masters" / "cover.master.html");
  EXPECT_EQ(package_page_html_path(pkg, "p1"), pkg / "pages" / "p1.html");
}

TEST(ManuscriptPaths, ThemeFoldersSitBesideManuscripts) {
  TempEnv env;
  fs::path ws = env.root() / "workspace";
  fs::create_directories(ws / "manuscripts" / "pkg");
  write_file(ws / "manuscripts" / "pkg" / "content.md", "x");
  for (fs::path p : {ws / "manuscripts" / "pkg" / "content.md", ws / "manuscripts", ws / "manuscripts" / "pkg",
                     ws / "manuscripts/", ws / "manuscripts" / "missing" / "new.md"})
    EXPECT_EQ(find_manuscripts_root(p), ws) << p;
  // Outside any manuscripts folder: the parent of the starting folder.
  fs::create_directories(env.root() / "other" / "deep");
  EXPECT_EQ(find_manuscripts_root(env.root() / "other" / "deep"), env.root() / "other");
  EXPECT_EQ(find_manuscripts_root(env.root() / "other" / "deep" / "f.md"), env.root() / "other");

  fs::path p = ws / "manuscripts" / "pkg" / "content.md";
  fs::path themes = ws / "themes";
  EXPECT_EQ(richpost_theme_index_path(p), themes / "index.json");
  EXPECT_EQ(richpost_themes_registry_path(p), themes / "richpost-themes.json");
  EXPECT_EQ(richpost_theme_template_path(p), themes / "richpost-theme-template.md");
  EXPECT_EQ(richpost_theme_dir(p, "warm"), themes / "warm");
  EXPECT_EQ(richpost_theme_file_path(p, "warm"), themes / "warm" / "warm.json");
  EXPECT_EQ(richpost_theme_assets_dir(p, "warm"), themes / "warm" / "assets");
  EXPECT_EQ(richpost_theme_masters_dir(p, "warm"), themes / "warm" / "masters");
  EXPECT_EQ(richpost_theme_master_path(p, "warm", "cover"), themes / "warm" / "masters" / "cover.master.html");
  EXPECT_EQ(richpost_layout_tokens_path(p, "warm.v2"), themes / "warm.v2" / "layout.tokens.json");

  // Ids and names that would climb out or nest stay one name under their folder.
  for (std::string bad : {"", ".", "..", "../../etc", "a/b", "a\\b", "/abs"}) {
    fs::path dir = richpost_theme_dir(p, bad);
    EXPECT_EQ(dir.parent_path(), themes) << bad;
    std::string name = dir.filename().string();
    EXPECT_FALSE(name.empty() || name == "." || name == "..") << bad;
    EXPECT_EQ(richpost_theme_file_path(p, bad).parent_path(), dir) << bad;
    EXPECT_EQ(richpost_theme_master_path(p, "warm", bad).parent_path(), themes / "warm" / "masters") << bad;
    EXPECT_EQ(package_master_html_path(ws, bad).parent_path(), ws / "masters") << bad;
    EXPECT_EQ(package_page_html_path(ws, bad).parent_path(), ws / "pages") << bad;
  }
}

}  // namespace
}  // namespace zarvo
