// Finding loose Markdown manuscripts and upgrading them into packages, on a
// real folder tree: extensions, packages, links, skipped names, and what a
// second run finds.
#include <gtest/gtest.h>

#include <filesystem>

#include "helpers/file_utils.h"
#include "manuscripts/manuscript_package.h"
#include "startup_migration/legacy_manuscripts.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

// The folder `path` (made where missing) held, as the upgrade is handed a
// space's root.
HeldFolder held(const fs::path& path) {
  fs::create_directories(path);
  Result<HeldFolder> opened = HeldFolder::open_real(path);
  EXPECT_TRUE(opened.ok()) << opened.error();
  return opened.ok() ? std::move(opened).value() : HeldFolder();
}

Result<Json> upgrade_legacy_manuscripts(const fs::path& root) { return upgrade_legacy_manuscripts(held(root)); }

// What the walk beneath the folder held finds; nothing for a folder that is
// not there.
std::vector<std::string> walk(const fs::path& root) {
  std::vector<std::string> relative;
  if (!fs::is_directory(root)) return relative;
  std::vector<LegacyMarkdownFile> files;
  EXPECT_TRUE(collect_legacy_markdown_files(held(root), fs::path(), files).ok());
  for (const auto& file : files) relative.push_back(file.relative_path);
  return relative;
}

TEST(CollectLegacyMarkdown, WalkCases) {
  testing::TempEnv env;
  fs::path m = env.root() / "manuscripts";
  struct Case {
    const char* name;
    std::vector<std::string> files;  // created with some text
    std::vector<std::string> found;
  } cases[] = {
      {"extensions in any case only md",
       {"a.md", "B.MD", "c.Md", "d.markdown", "e.txt", ".md", "f.md.bak"},
       {"B.MD", "a.md", "c.Md"}},
      {"depth first in byte order", {"z.md", "b/y.md", "b/c/x.md", "a.md"}, {"a.md", "b/c/x.md", "b/y.md", "z.md"}},
      {"packages are not entered", {"pkg/manifest.json", "pkg/content.md", "pkg/sub/old.md", "loose.md"}, {"loose.md"}},
      {"a folder named manifest.json makes no package", {"dir/manifest.json/x", "dir/note.md"}, {"dir/note.md"}},
  };
  for (const Case& c : cases) {
    fs::remove_all(m);
    for (const std::string& file : c.files) testing::write_file(m / file, "text");
    EXPECT_EQ(walk(m), c.found) << c.name;
  }
  // No folder at all: nothing, and no error.
  EXPECT_TRUE(walk(env.root() / "absent").empty());
}

TEST(CollectLegacyMarkdown, LinksAreNeitherFollowedNorCounted) {
  testing::TempEnv env;
  fs::path m = env.root() / "manuscripts";
  fs::path outside = env.root() / "outside";
  testing::write_file(outside / "one.md", "1");
  testing::write_file(outside / "two.md", "2");
  fs::create_directories(m);
  fs::create_directory_symlink(outside, m / "linked");
  fs::create_symlink(outside / "one.md", m / "alias.md");
  EXPECT_TRUE(walk(m).empty());
  auto counts = upgrade_legacy_manuscripts(env.root());
  ASSERT_TRUE(counts.ok()) << counts.error();
  EXPECT_EQ(*counts, (Json{{"found", 0}, {"upgraded", 0}, {"skipped", 0}}));
  EXPECT_TRUE(fs::exists(outside / "one.md"));
}

TEST(UpgradeLegacyManuscripts, UpgradesBesideTheFileAndSkipsTakenNames) {
  testing::TempEnv env;
  fs::path root = env.root() / "space";
  fs::path m = root / "manuscripts";
  testing::write_file(m / "idea.md", "# Idea\n正文");
  testing::write_file(m / "notes" / "trip.MD", "trip text");
  testing::write_file(m / "plan.md", "plan text");
  fs::create_directories(m / "plan");  // the target name is taken
  testing::write_file(m / "draft.md", "draft");
  testing::write_file(m / "draft", "a file of the target's name");

  auto counts = upgrade_legacy_manuscripts(root);
  ASSERT_TRUE(counts.ok()) << counts.error();
  EXPECT_EQ(*counts, (Json{{"found", 4}, {"upgraded", 2}, {"skipped", 2}}));

  EXPECT_FALSE(fs::exists(m / "idea.md"));
  Json manifest = read_json_or_default(m / "idea" / "manifest.json", Json());
  EXPECT_EQ(manifest["type"], "manuscript-package");
  EXPECT_EQ(manifest["packageKind"], "post");
  EXPECT_EQ(manifest["title"], "idea");
  EXPECT_EQ(testing::read_file(m / "idea" / "content.md"), "# Idea\n正文");
  EXPECT_EQ(testing::read_file(m / "notes" / "trip" / "content.md"), "trip text");
  EXPECT_FALSE(fs::exists(m / "notes" / "trip.MD"));
  EXPECT_TRUE(fs::exists(m / "plan.md"));
  EXPECT_TRUE(fs::is_empty(m / "plan"));
  EXPECT_TRUE(fs::exists(m / "draft.md"));

  // The skipped files stay loose and are found again; nothing else is.
  EXPECT_EQ(walk(m), (std::vector<std::string>{"draft.md", "plan.md"}));
  auto again = upgrade_legacy_manuscripts(root);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ(*again, (Json{{"found", 2}, {"upgraded", 0}, {"skipped", 2}}));
}

TEST(UpgradeLegacyManuscripts, MissingFolderCountsNothingAndBadTextStops) {
  testing::TempEnv env;
  auto none = upgrade_legacy_manuscripts(env.root() / "nowhere");
  ASSERT_TRUE(none.ok());
  EXPECT_EQ(*none, (Json{{"found", 0}, {"upgraded", 0}, {"skipped", 0}}));

  fs::path m = env.root() / "space" / "manuscripts";
  testing::write_file(m / "a.md", "fine");
  testing::write_file(m / "b.md", std::string("\xff\xfe bad", 6));
  testing::write_file(m / "c.md", "never reached");
  auto failed = upgrade_legacy_manuscripts(env.root() / "space");
  ASSERT_FALSE(failed.ok());
  // What came before stays upgraded; the bad file and what follows stay loose.
  EXPECT_TRUE(fs::exists(m / "a" / "manifest.json"));
  EXPECT_FALSE(fs::exists(m / "a.md"));
  EXPECT_TRUE(fs::exists(m / "b.md"));
  EXPECT_FALSE(fs::exists(m / "b"));
  EXPECT_TRUE(fs::exists(m / "c.md"));
}

TEST(CreateManuscriptPackage, KindsAndFiles) {
  testing::TempEnv env;
  struct Case {
    const char* kind;
    const char* package_kind;
    const char* draft_type;
  } cases[] = {{"post", "post", "richpost"},       {"richpost", "post", "richpost"},
               {"article", "article", "longform"}, {"longform", "article", "longform"},
               {"", "article", "longform"},        {"Post", "article", "longform"}};
  for (const Case& c : cases) {
    fs::path folder = env.root() / "deep" / "parents" / (std::string("p-") + c.kind);
    ASSERT_TRUE(create_manuscript_package(held(folder), "", c.kind, "").ok()) << c.kind;
    Json manifest = read_json_or_default(folder / "manifest.json", Json());
    EXPECT_EQ(manifest["packageKind"], c.package_kind) << c.kind;
    EXPECT_EQ(manifest["draftType"], c.draft_type) << c.kind;
    EXPECT_EQ(manifest["title"], "") << c.kind;
    EXPECT_EQ(manifest["entry"], "content.md");
    EXPECT_EQ(manifest["status"], "writing");
    EXPECT_EQ(manifest["version"], 1);
    EXPECT_TRUE(manifest["createdAt"].is_number_integer());
    EXPECT_EQ(manifest["id"].get<std::string>().rfind("manuscript-package-", 0), 0u);
    EXPECT_EQ(testing::read_file(folder / "content.md"), "");
    EXPECT_EQ(read_json_or_default(folder / "cover.json", Json()), (Json{{"assetId", nullptr}}));
    EXPECT_EQ(read_json_or_default(folder / "images.json", Json()), (Json{{"items", Json::array()}}));
    EXPECT_EQ(read_json_or_default(folder / "assets.json", Json()), (Json{{"items", Json::array()}}));
  }
}

// A link in place of the manuscripts folder, to a folder of the person's
// holding a Markdown file, is refused with the reason: nothing is made or
// deleted there, and the link stays.
TEST(UpgradeLegacyManuscripts, LinkInPlaceOfTheFolderIsRefused) {
  testing::TempEnv env;
  fs::path root = env.root() / "space";
  fs::path theirs = env.root() / "Private";
  testing::write_file(theirs / "diary.md", "the person's own");
  fs::create_directories(root);
  fs::create_directory_symlink(theirs, root / "manuscripts");
  auto counts = upgrade_legacy_manuscripts(root);
  ASSERT_FALSE(counts.ok());
  EXPECT_NE(counts.error().find("是一个链接"), std::string::npos) << counts.error();
  EXPECT_EQ(testing::read_file(theirs / "diary.md"), "the person's own");
  EXPECT_FALSE(fs::exists(theirs / "diary"));
  EXPECT_TRUE(fs::is_symlink(fs::symlink_status(root / "manuscripts")));
}

}  // namespace
}  // namespace zarvo
