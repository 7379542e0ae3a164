// The theme store's operations on real folders: the listing's upkeep
// (built-in theme, legacy folder, registries), saving with its pruning,
// adoption with copied backgrounds, resolution, background variables, and
// the limits on what theme files may name and copy.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iostream>
#include <iterator>

#include "helpers/file_utils.h"
#include "helpers/text_encodings.h"
#include "manuscripts/richpost_builtin_theme.h"
#include "manuscripts/richpost_theme_files.h"
#include "manuscripts/richpost_theme_store.h"
#include "manuscripts/richpost_themes.h"
#include "support/parent_exchange.h"
#include "support/temp_env.h"
#include "theme_store_fixture.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::TempEnv;
using testing::write_file;

const std::string kWebp = std::string("RIFF\x10\0\0\0WEBPVP8 ", 16) + "pixels";
const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "pixels";

std::string bytes_of(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

RichpostThemeSpec theme_of(std::string id, std::string label) {
  RichpostThemeSpec t = default_richpost_theme();
  t.id = std::move(id);
  t.label = std::move(label);
  t.source = "custom";
  return t;
}

struct Store : testing::ThemeStoreHome {
  void put_theme(const fs::path& folder, const RichpostThemeSpec& t, const char* file = nullptr) {
    fs::path dir = folder;
    write_file(dir / (file ? std::string(file) : dir.filename().string() + ".json"),
               richpost_theme_spec_to_value(t).dump());
  }
};

std::vector<std::string> ids_of(const std::vector<RichpostThemeSpec>& themes) {
  std::vector<std::string> ids;
  for (const auto& t : themes) ids.push_back(t.id);
  return ids;
}

TEST(RichpostThemeStore, ListingWithoutFolderTouchesNothing) {
  Store s;
  EXPECT_TRUE(list_richpost_themes(fs::path()).empty());
  EXPECT_FALSE(fs::exists(s.themes));
}

TEST(RichpostThemeStore, ListingInstallsTheBuiltinAndSorts) {
  Store s;
  s.put_theme(s.themes / "zed", theme_of("zed", "Zed"));
  s.put_theme(s.themes / "alpha", theme_of("alpha", "Alpha"));
  EXPECT_EQ(ids_of(list_richpost_themes(s.package)), (std::vector<std::string>{"alpha", "zed", "crossroads-mint"}));
  EXPECT_FALSE(fs::exists(s.package / "richpost-themes.json"));
}

TEST(RichpostThemeStore, LegacyFolderMigrates) {
  Store s;
  s.put_theme(s.themes / "a", theme_of("a", "A"));
  fs::path legacy = s.package / "themes";
  s.put_theme(legacy / "a", theme_of("a", "A legacy"), "theme.json");
  write_file(legacy / "a" / "layout.tokens.json", "{\"version\":1}");
  write_file(legacy / "a" / "masters" / "cover.master.html", "<div>legacy</div>");
  write_file(legacy / "richpost-theme-template.md", "# template");
  auto themes = list_richpost_themes(s.package);
  EXPECT_EQ(ids_of(themes), (std::vector<std::string>{"a", "a-2", "crossroads-mint"}));
  auto moved = read_richpost_theme_file(s.themes / "a-2" / "a-2.json");
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->source, "custom");
  EXPECT_EQ(*read_utf8_file(s.themes / "a-2" / "masters" / "cover.master.html"), "<div>legacy</div>");
  EXPECT_EQ(*read_utf8_file(s.themes / "a-2" / "layout.tokens.json"), "{\"version\":1}");
  EXPECT_EQ(*read_utf8_file(s.themes / "richpost-theme-template.md"), "# template");
  EXPECT_FALSE(fs::exists(legacy));
  Json index = read_json_or_default(s.themes / "index.json", Json());
  EXPECT_EQ(index["version"], 2);
  std::vector<std::string> listed;
  for (const Json& e : index["items"]) listed.push_back(e["id"]);
  EXPECT_EQ(listed, (std::vector<std::string>{"a", "a-2", "crossroads-mint"}));

  // The store's own template is never replaced.
  s.put_theme(legacy / "b", theme_of("b", "B"));
  write_file(legacy / "richpost-theme-template.md", "# other");
  list_richpost_themes(s.package);
  EXPECT_EQ(*read_utf8_file(s.themes / "richpost-theme-template.md"), "# template");
}

TEST(RichpostThemeStore, LegacyFolderThatIsALinkIsNotMigrated) {
  Store s;
  fs::path elsewhere = s.env.root() / "elsewhere";
  s.put_theme(elsewhere / "x", theme_of("x", "X"));
  fs::create_directory_symlink(elsewhere, s.package / "themes");
  EXPECT_EQ(ids_of(list_richpost_themes(s.package)), (std::vector<std::string>{"crossroads-mint"}));
  EXPECT_TRUE(fs::exists(elsewhere / "x" / "x.json"));
}

TEST(RichpostThemeStore, OversizedLegacyThemeStaysInPlace) {
  Store s;
  fs::path legacy = s.package / "themes";
  s.put_theme(legacy / "big", theme_of("big", "Big"));
  for (size_t i = 0; i <= kMaxRichpostThemeCopyEntries; ++i)
    write_file(legacy / "big" / "assets" / (std::to_string(i) + ".txt"), "x");
  EXPECT_EQ(ids_of(list_richpost_themes(s.package)), (std::vector<std::string>{"crossroads-mint"}));
  EXPECT_TRUE(fs::exists(legacy / "big" / "big.json"));  // nothing lost
}

TEST(RichpostThemeStore, RegistriesImport) {
  Store s;
  fs::path own = s.package / "richpost-themes.json";
  // A theme the store already has imports nothing; the file goes.
  Json known = Json{{"items", Json::array({richpost_theme_spec_to_value(builtin_crossroads_mint_theme())})}};
  write_file(own, known.dump());
  EXPECT_EQ(ids_of(list_richpost_themes(s.package)), (std::vector<std::string>{"crossroads-mint"}));
  EXPECT_FALSE(fs::exists(own));
  EXPECT_FALSE(fs::exists(s.themes / "index.json"));

  RichpostThemeSpec fresh = theme_of("Warm Paper", "Warm");
  fresh.source = "builtin";
  Json items = Json::array(
      {richpost_theme_spec_to_value(fresh), richpost_theme_spec_to_value(theme_of("Warm Paper", "Second"))});
  write_file(own, Json{{"items", items}}.dump());
  EXPECT_EQ(ids_of(list_richpost_themes(s.package)), (std::vector<std::string>{"Warm Paper", "crossroads-mint"}));
  auto imported = read_richpost_theme_file(s.themes / "warm-paper" / "warm-paper.json");
  ASSERT_TRUE(imported);
  EXPECT_EQ(imported->source, "custom");
  EXPECT_EQ(imported->label, "Warm");  // the first of one id wins
  EXPECT_TRUE(fs::exists(s.themes / "index.json"));
  EXPECT_FALSE(fs::exists(own));  // written by the save, deleted by the same listing
}

TEST(RichpostThemeStore, AdoptionRenamesAndCopiesBackgrounds) {
  Store s;
  write_file(s.themes / "x" / "assets" / "bg.webp", kWebp);
  write_file(s.themes / "x" / "assets" / "plain", kPng);
  RichpostThemeSpec t = theme_of("a", "A");
  t.cover_background_path = "themes/x/assets/bg.webp";
  t.body_background_path = "themes/x/assets/missing.png";
  t.ending_background_path = "themes\\x\\assets\\plain";
  auto adopted = adopt_richpost_theme(s.package, t, {theme_of("a", "A"), theme_of("a-2", "A2")});
  ASSERT_TRUE(adopted.ok()) << adopted.error();
  EXPECT_EQ(adopted->id, "a-3");
  EXPECT_EQ(adopted->body_background_path, "themes/x/assets/missing.png");
  for (auto [field, suffix, bytes] : {std::tuple{adopted->cover_background_path, "-a-3-cover.webp", kWebp},
                                      std::tuple{adopted->ending_background_path, "-a-3-ending.png", kPng}}) {
    EXPECT_EQ(field.rfind("themes/a-3/assets/", 0), 0u) << field;
    EXPECT_EQ(field.substr(field.size() - std::string(suffix).size()), suffix);
    EXPECT_EQ(bytes_of(s.root / field), bytes);
  }
  EXPECT_EQ(adopt_richpost_theme(s.package, t, {theme_of("b", "B")})->id, "a");
}

// The folder of a theme's background exchanged again and again with a link
// to a private folder (renameat2 RENAME_EXCHANGE) while themes are adopted:
// no copied background ever holds the private file.
TEST(RichpostThemeStore, AnAdoptedBackgroundIsCopiedOnlyFromThePictureJudged) {
  Store s;
  write_file(s.themes / "x" / "assets" / "bg.webp", kWebp);
  const fs::path private_folder = s.env.home() / ".ssh";
  write_file(private_folder / "bg.webp", testing::kPrivateKeyText);
  RichpostThemeSpec t = theme_of("a", "A");
  t.cover_background_path = "themes/x/assets/bg.webp";
  constexpr int kThrough = 100;
  constexpr int kMostTries = 3000;
  int tries = 0;
  int copied = 0;
  {
    testing::ParentFolderExchange exchange(s.themes / "x" / "assets", private_folder);
    for (; copied < kThrough && tries < kMostTries; ++tries) {
      auto adopted = adopt_richpost_theme(s.package, t, {});
      ASSERT_TRUE(adopted.ok()) << adopted.error();
      if (adopted->cover_background_path != t.cover_background_path) ++copied;
    }
    exchange.stop();
    std::cout << "exchanges=" << exchange.exchanges() << " tries=" << tries << " copied=" << copied << "\n";
  }
  EXPECT_EQ(testing::files_holding_marker(s.themes / "a"), std::vector<std::string>{});
}

TEST(RichpostThemeStore, BackgroundsStayInsideTheContentRoot) {
  Store s;
  write_file(s.themes / "x" / "assets" / "bg.png", kPng);
  fs::path outside = s.env.root() / "secret.png";
  write_file(outside, kPng);
  write_file(s.root / "data.json", "{\"token\":\"x\"}");
  fs::create_directories(s.themes / "x" / "assets");
  fs::create_symlink(outside, s.themes / "x" / "assets" / "link.png");
  write_file(s.themes / "x" / "assets" / "huge.png", kPng + std::string(kMaxRichpostBackgroundBytes, 'x'));
  struct Case {
    std::string text;
    bool resolves;
  } cases[] = {{"themes/x/assets/bg.png", true},
               {(s.themes / "x" / "assets" / "bg.png").string(), true},  // absolute, inside
               {outside.string(), false},                                // absolute, outside
               {"../secret.png", false},
               {"themes/x/assets/link.png", false},  // a link out
               {"data.json", false},                 // not an image
               {"themes/x/assets/huge.png", false},
               {"", false}};
  for (const Case& c : cases) {
    EXPECT_EQ(resolve_theme_asset_path(s.package, c.text).has_value(), c.resolves) << c.text;
    RichpostThemeSpec t = theme_of("t", "T");
    t.cover_background_path = c.text;
    EXPECT_EQ(richpost_role_background_css_vars(s.package, t, "cover").empty(), !c.resolves) << c.text;
  }
  // An adopted theme does not copy what does not resolve.
  RichpostThemeSpec t = theme_of("t", "T");
  t.cover_background_path = outside.string();
  EXPECT_EQ(adopt_richpost_theme(s.package, t, {})->cover_background_path, outside.string());
}

TEST(RichpostThemeStore, BackgroundVariables) {
  Store s;
  write_file(s.themes / "x" / "body.png", kPng);
  RichpostThemeSpec t = theme_of("t", "T");
  t.body_background_path = "themes/x/body.png";
  Json vars = richpost_role_background_css_vars(s.package, t, "title");
  EXPECT_EQ(vars, (Json{{"--rb-background-image", "url(\"data:image/png;base64," + encode_base64(kPng) + "\")"}}));
  EXPECT_TRUE(richpost_role_background_css_vars(s.package, t, "cover").empty());
  EXPECT_TRUE(richpost_role_background_css_vars(fs::path(), t, "body").empty());
  t.body_background_path = "themes/x/none.png";
  EXPECT_TRUE(richpost_role_background_css_vars(s.package, t, "body").empty());
}

TEST(RichpostThemeStore, SavePrunesOnlyWhatItCanRead) {
  Store s;
  s.put_theme(s.themes / "old", theme_of("old", "Old"));
  s.put_theme(s.themes / "editing", theme_of("editing", "Editing"));
  write_file(s.themes / "editing" / "editing.json", "{\"id\": \"editing\",");  // half-written definition
  fs::create_directories(s.themes / "richpost-theme-assets");
  RichpostThemeSpec kept = theme_of("Warm", "Warm");
  kept.cover_background_path = "themes/My Warm/assets/c.png";
  s.put_theme(s.themes / "My Warm", kept, "theme.json");
  write_file(s.themes / "My Warm" / "assets" / "c.png", kPng);
  write_file(s.themes / "My Warm" / "masters" / "body.master.html", "<div>warm</div>");
  write_file(s.themes / "richpost-themes.json", "{}");
  s.put_theme(s.themes / "keep", theme_of("keep", "Keep"), "theme.json");

  ASSERT_TRUE(save_richpost_theme_store(s.package, {theme_of("keep", "Keep"), kept}).ok());
  EXPECT_FALSE(fs::exists(s.themes / "old"));
  EXPECT_TRUE(fs::exists(s.themes / "editing" / "editing.json"));
  EXPECT_TRUE(fs::exists(s.themes / "crossroads-mint" / "crossroads-mint.json"));
  EXPECT_TRUE(fs::is_directory(s.themes / "richpost-theme-assets"));
  EXPECT_TRUE(fs::exists(s.themes / "richpost-themes.json"));
  EXPECT_FALSE(fs::exists(s.themes / "keep" / "theme.json"));
  EXPECT_TRUE(fs::exists(s.themes / "keep" / "keep.json"));
  // The theme kept under another folder name moves with its files.
  EXPECT_FALSE(fs::exists(s.themes / "My Warm"));
  EXPECT_EQ(*read_utf8_file(s.themes / "warm" / "masters" / "body.master.html"), "<div>warm</div>");
  auto warm = read_richpost_theme_file(s.themes / "warm" / "warm.json");
  ASSERT_TRUE(warm);
  EXPECT_EQ(warm->cover_background_path, "themes/warm/assets/c.png");
  EXPECT_TRUE(resolve_theme_asset_path(s.package, warm->cover_background_path));
  Json index = read_json_or_default(s.themes / "index.json", Json());
  EXPECT_EQ(index["items"].size(), 2u);
  EXPECT_EQ(index["items"][0].dump(), R"({"description":"","id":"keep","label":"Keep","source":"custom"})");
  Json registry = read_json_or_default(s.package / "richpost-themes.json", Json());
  EXPECT_EQ(registry["version"], 1);
  EXPECT_EQ(registry["items"].size(), 2u);
}

// A link in place of the theme store, or of the built-in theme's folder,
// is refused with its reason: nothing is written, moved or removed where it
// leads (a folder there that reads as an old theme stays with its files),
// and the link stays.
TEST(RichpostThemeStore, ALinkInPlaceOfTheStoreOrOfAThemesFolderIsRefused) {
  for (const std::string at : {"", "crossroads-mint"}) {
    SCOPED_TRACE(at);
    Store s;
    const fs::path elsewhere = s.env.root() / "elsewhere";
    s.put_theme(elsewhere / "notes", theme_of("old", "Old"), "theme.json");
    write_file(elsewhere / "notes" / "diary.txt", "the person's diary");
    const fs::path place = at.empty() ? s.themes : s.themes / at;
    fs::create_directories(place.parent_path());
    fs::create_directory_symlink(elsewhere, place);
    auto saved = save_richpost_theme_store(s.package, {theme_of("other", "Other")});
    ASSERT_FALSE(saved.ok());
    EXPECT_NE(saved.error().find("」是一个链接"), std::string::npos) << saved.error();
    EXPECT_TRUE(failed_with(keep_richpost_theme_store(s.package), ErrorKind::Refused));
    EXPECT_FALSE(install_builtin_richpost_themes(s.package).ok());
    (void)list_richpost_themes(s.package);
    std::vector<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(elsewhere))
      left.push_back(entry.path().lexically_relative(elsewhere).generic_string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"notes", "notes/diary.txt", "notes/theme.json"}));
    EXPECT_TRUE(fs::is_symlink(place));
  }
}

TEST(RichpostThemeStore, PackageThemeResolution) {
  Store s;
  EXPECT_EQ(resolve_package_richpost_theme(s.package, Json{{"richpostThemeId", " crossroads-mint "}}).id,
            "crossroads-mint");
  Json snapshot = richpost_theme_spec_to_value(theme_of("snap", "Snap"));
  EXPECT_EQ(resolve_package_richpost_theme(s.package,
                                           Json{{"richpostThemeId", "nope"}, {"richpostThemeSnapshot", snapshot}})
                .id,
            "snap");
  EXPECT_EQ(resolve_package_richpost_theme(s.package, Json{{"richpostThemeId", "nope"}}).id, "default");
}

TEST(RichpostThemeStore, CopiesTakeRegularFilesOnly) {
  Store s;
  fs::path from = s.env.root() / "from";
  write_file(from / "a.txt", "a");
  write_file(from / "sub" / "b.txt", "b");
  write_file(s.env.root() / "secret.txt", "secret");
  fs::create_symlink(s.env.root() / "secret.txt", from / "link.txt");
  fs::create_directory_symlink(s.env.root(), from / "up");
  auto root = HeldFolder::open_real(s.env.root());
  ASSERT_TRUE(root.ok()) << root.error();
  ThemeCopyBudget budget;
  ASSERT_TRUE(copy_dir_recursive(*root, "from", *root, "to", budget).ok());
  EXPECT_EQ(*read_utf8_file(s.env.root() / "to" / "sub" / "b.txt"), "b");
  EXPECT_FALSE(fs::exists(s.env.root() / "to" / "link.txt"));
  EXPECT_FALSE(fs::exists(s.env.root() / "to" / "up"));
  ThemeCopyBudget none;
  ASSERT_TRUE(copy_file_if_exists(*root, "from/missing", *root, "m", none).ok());
  ASSERT_TRUE(copy_file_if_exists(*root, "from/link.txt", *root, "m", none).ok());
  EXPECT_FALSE(fs::exists(s.env.root() / "m"));
  ThemeCopyBudget small{.entries = 10, .bytes = 0};
  EXPECT_FALSE(copy_file_if_exists(*root, "from/a.txt", *root, "n", small).ok());
  // A link in place of the target's folder is refused, never written through.
  fs::create_directory_symlink(s.env.root() / "from" / "sub", s.env.root() / "into");
  ThemeCopyBudget more;
  auto through = copy_file_if_exists(*root, "from/a.txt", *root, "into/a.txt", more);
  ASSERT_FALSE(through.ok());
  EXPECT_NE(through.error().find("是一个链接"), std::string::npos) << through.error();
  EXPECT_FALSE(fs::exists(s.env.root() / "from" / "sub" / "a.txt"));
}

}  // namespace
}  // namespace zarvo
