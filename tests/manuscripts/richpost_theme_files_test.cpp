// The theme store's files: slugs, the accept rule for definitions, registry
// items and snapshots, definition-file lookup, the store scan and its order,
// master and tokens lookups, and the built-in theme's installation.
#include <gtest/gtest.h>

#include "helpers/file_utils.h"
#include "manuscripts/richpost_builtin_theme.h"
#include "manuscripts/richpost_slug.h"
#include "manuscripts/richpost_theme_files.h"
#include "manuscripts/richpost_themes.h"
#include "support/temp_env.h"
#include "theme_store_fixture.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::TempEnv;
using testing::write_file;

Json theme_value(std::string id, std::string label, std::string source = "") {
  RichpostThemeSpec t = default_richpost_theme();
  t.id = std::move(id);
  t.label = std::move(label);
  t.source = std::move(source);
  return richpost_theme_spec_to_value(t);
}

struct Store : testing::ThemeStoreHome {
  void put(const fs::path& relative, const Json& value) { write_file(themes / relative, value.dump()); }
};

std::vector<std::string> ids_of(const std::vector<RichpostThemeSpec>& themes) {
  std::vector<std::string> ids;
  for (const auto& t : themes) ids.push_back(t.id + "/" + t.label);
  return ids;
}

TEST(RichpostThemeFiles, Slugs) {
  struct Case {
    const char* text;
    std::optional<std::string> slug;
  } cases[] = {{" Hero Dark! ", "hero-dark"}, {"A__B", "a__b"},       {"a-!b", "a--b"},
               {"!!a!!b!!", "a-b"},           {"--a--", "a"},         {"_-a-_", "-a-"},
               {"封面", std::nullopt},        {"Été 2024", "t-2024"}, {"", std::nullopt},
               {"\t\n", std::nullopt}};
  for (const Case& c : cases) EXPECT_EQ(slugify(c.text), c.slug) << c.text;
  EXPECT_EQ(theme_folder_slug("我的主题"), "theme");
  EXPECT_EQ(theme_folder_slug("Warm Paper"), "warm-paper");
}

TEST(RichpostThemeFiles, AcceptRule) {
  EXPECT_FALSE(accept_richpost_theme(theme_value("   ", "A")));
  EXPECT_FALSE(accept_richpost_theme(theme_value("a", "\u3000")));  // ideographic space is blank too
  EXPECT_FALSE(accept_richpost_theme(Json("text")));
  EXPECT_FALSE(accept_richpost_theme(Json()));
  EXPECT_FALSE(accept_richpost_theme(Json{{"id", "a"}, {"label", "A"}}));  // every field is required
  EXPECT_EQ(accept_richpost_theme(theme_value("a", "A", " "))->source, "custom");
  EXPECT_EQ(accept_richpost_theme(theme_value("a", "A", "builtin"))->source, "builtin");
  EXPECT_EQ(accept_richpost_theme(theme_value(" a ", "A"))->id, " a ");  // kept untrimmed
  // The array form in declaration order reads too.
  Json object = theme_value("arr", "Arr", "x");
  Json array = Json::array();
  for (const char* key : {"id",
                          "label",
                          "description",
                          "shellBg",
                          "previewCardBg",
                          "previewCardBorder",
                          "previewCardShadow",
                          "pageBg",
                          "surfaceBg",
                          "surfaceBorder",
                          "surfaceShadow",
                          "surfaceRadius",
                          "imageRadius",
                          "headingColor",
                          "bodyColor",
                          "text",
                          "muted",
                          "accent",
                          "headingFont",
                          "bodyFont",
                          "coverFrame",
                          "bodyFrame",
                          "endingFrame",
                          "coverBackgroundPath",
                          "bodyBackgroundPath",
                          "endingBackgroundPath",
                          "source"})
    array.push_back(object[key]);
  EXPECT_EQ(accept_richpost_theme(array)->id, "arr");
  // Registry items are always custom; snapshots go through the accept rule.
  EXPECT_EQ(richpost_theme_from_registry_item(theme_value("a", "A", "builtin"))->source, "custom");
  EXPECT_FALSE(richpost_theme_from_registry_item(theme_value("", "A", "builtin")));
  EXPECT_FALSE(theme_from_package_snapshot(Json{{"richpostThemeSnapshot", nullptr}}));
  EXPECT_FALSE(theme_from_package_snapshot(Json{{"richpostThemeSnapshot", 3}}));
  EXPECT_EQ(theme_from_package_snapshot(Json{{"richpostThemeSnapshot", theme_value("s", "S")}})->source, "custom");
}

TEST(RichpostThemeFiles, JsonForms) {
  RichpostThemeSpec t = builtin_crossroads_mint_theme();
  Json entry = richpost_theme_index_entry(t);
  EXPECT_EQ(entry.dump(), R"({"description":")" + t.description +
                              R"(","id":"crossroads-mint","label":"薄荷清透","source":"builtin"})");
  Json view = richpost_theme_view(t);
  EXPECT_EQ(view.size(), 28u);
  EXPECT_EQ(view["surfaceColor"], t.surface_bg);
  EXPECT_EQ(view["textColor"], t.text);
  EXPECT_EQ(view["mutedColor"], t.muted);
  EXPECT_EQ(view["accentColor"], t.accent);
  EXPECT_FALSE(view.contains("text") || view.contains("muted") || view.contains("accent"));
  EXPECT_EQ(view["coverFrame"], (Json{{"h", 0.792}, {"w", 0.734}, {"x", 0.139}, {"y", 0.107}}));
  // The definition object lists its keys in byte order: "accent" first, "text" last.
  Json definition = richpost_theme_spec_to_value(t);
  EXPECT_EQ(definition.begin().key(), "accent");
  EXPECT_EQ((--definition.end()).key(), "text");
}

TEST(RichpostThemeFiles, RegistryReads) {
  Store s;
  fs::path file = s.themes / "richpost-themes.json";
  EXPECT_TRUE(read_richpost_theme_registry(file).empty());  // missing
  write_file(file, "{not json");
  EXPECT_TRUE(read_richpost_theme_registry(file).empty());
  write_file(file, R"({"version":1})");
  EXPECT_TRUE(read_richpost_theme_registry(file).empty());
  write_file(file, R"({"items":{"a":1}})");
  EXPECT_TRUE(read_richpost_theme_registry(file).empty());
  Json items = Json::array({theme_value("b", "B", "builtin"), Json("x"), theme_value(" ", "C"), theme_value("a", "A")});
  write_file(file, Json{{"items", items}}.dump());
  auto themes = read_richpost_theme_registry(file);
  EXPECT_EQ(ids_of(themes), (std::vector<std::string>{"b/B", "a/A"}));  // file order
  EXPECT_EQ(themes[0].source, "custom");
}

TEST(RichpostThemeFiles, DefinitionFileLookup) {
  Store s;
  s.put("legacy/theme.json", theme_value("legacy", "Legacy"));
  EXPECT_EQ(find_theme_definition_file(s.themes / "legacy"), s.themes / "legacy" / "theme.json");
  s.put("My Theme/theme.json", theme_value("x", "X"));
  s.put("My Theme/my-theme.json", theme_value("mine", "Mine"));
  EXPECT_EQ(find_theme_definition_file(s.themes / "My Theme"), s.themes / "My Theme" / "my-theme.json");
  s.put("styled/notes.json", Json{{"a", 1}});
  s.put("styled/style.json", theme_value("styled", "Styled"));
  EXPECT_EQ(find_theme_definition_file(s.themes / "styled"), s.themes / "styled" / "style.json");
  s.put("empty/notes.json", Json{{"a", 1}});
  write_file(s.themes / "empty" / "theme.txt", theme_value("t", "T").dump());
  EXPECT_FALSE(find_theme_definition_file(s.themes / "empty"));
  EXPECT_FALSE(find_theme_definition_file(s.themes / "missing"));
}

TEST(RichpostThemeFiles, ScanOrderAndSkips) {
  Store s;
  EXPECT_TRUE(scan_richpost_theme_store(s.package).empty());  // no store folder
  s.put("b/b.json", theme_value("b", "B"));
  s.put("a/a.json", theme_value("a", "A"));
  s.put("same2/same2.json", theme_value("z", "Same"));
  s.put("same1/same1.json", theme_value("y", "Same"));
  s.put("dup1/dup1.json", theme_value("dup", "Dup 1"));
  s.put("dup2/dup2.json", theme_value("dup", "Dup 2"));
  s.put("blank/blank.json", theme_value("  ", "Blank"));
  s.put("loose.json", theme_value("loose", "Loose"));  // a file of the store, not a theme folder
  // A definition over the size limit does not read.
  std::string big = theme_value("big", "Big").dump();
  big.insert(big.size() - 1, ",\"pad\":\"" + std::string(kMaxRichpostThemeFileBytes, 'x') + "\"");
  write_file(s.themes / "big" / "big.json", big);
  EXPECT_EQ(ids_of(scan_richpost_theme_store(s.package)),
            (std::vector<std::string>{"a/A", "b/B", "dup/Dup 1", "dup/Dup 2", "y/Same", "z/Same"}));
}

TEST(RichpostThemeFiles, MasterAndTokensLookups) {
  Store s;
  RichpostThemeSpec t = default_richpost_theme();
  t.id = "Warm Paper";
  write_file(s.themes / "warm-paper" / "masters" / "cover.master.html", "<div></div>");
  EXPECT_EQ(existing_theme_master_path(s.package, t, " Cover "),
            s.themes / "warm-paper" / "masters" / "cover.master.html");
  EXPECT_FALSE(existing_theme_master_path(s.package, t, "body"));
  EXPECT_FALSE(existing_theme_master_path(s.package, t, "封面"));
  EXPECT_FALSE(existing_theme_layout_tokens_path(s.package, t));
  write_file(s.themes / "warm-paper" / "layout.tokens.json", "{}");
  EXPECT_EQ(existing_theme_layout_tokens_path(s.package, t), s.themes / "warm-paper" / "layout.tokens.json");
}

TEST(RichpostThemeFiles, BuiltinInstall) {
  Store s;
  ASSERT_TRUE(install_builtin_richpost_themes(s.package).ok());
  fs::path dir = s.themes / "crossroads-mint";
  for (const char* f :
       {"crossroads-mint.json", "layout.tokens.json", "masters/cover.master.html", "masters/body.master.html",
        "masters/ending.master.html", "assets/cover.svg", "assets/body.svg", "assets/ending.svg"})
    EXPECT_TRUE(fs::is_regular_file(dir / f)) << f;
  auto read = read_richpost_theme_file(dir / "crossroads-mint.json");
  ASSERT_TRUE(read);
  EXPECT_EQ(*read, builtin_crossroads_mint_theme());
  EXPECT_EQ(scan_richpost_theme_store(s.package).size(), 1u);
  std::string definition = *read_utf8_file(dir / "crossroads-mint.json");
  EXPECT_EQ(definition.substr(0, 14), "{\n  \"accent\": ");
  EXPECT_EQ(definition.back(), '\n');
  Json tokens = read_json_or_default(dir / "layout.tokens.json", Json());
  EXPECT_EQ(tokens["cssVars"].size(), 28u);
  EXPECT_EQ(tokens["cssVars"]["--rb-surface-radius"], "38px");
  EXPECT_EQ(tokens["roleCssVars"]["ending"]["--rb-zone-gap"], "16px");
  std::string cover = *read_utf8_file(dir / "masters" / "cover.master.html");
  EXPECT_EQ(cover.rfind("<!-- Crossroads Mint cover master -->", 0), 0u);
  EXPECT_NE(cover.find("var(--rb-frame-left, 15%)"), std::string::npos);
  EXPECT_NE(cover.find("<div class=\"rb-paper-glow\">"), std::string::npos);
  EXPECT_EQ(read_utf8_file(dir / "masters" / "ending.master.html")->find("<div class=\"rb-paper-glow\">"),
            std::string::npos);
  EXPECT_NE(read_utf8_file(dir / "assets" / "body.svg")->find("width=\"896\" height=\"1200\""), std::string::npos);

  // Only a definition marked custom (spaces allowed) keeps the user's files.
  struct Case {
    const char* text;
    bool kept;
  } cases[] = {{R"({"source":" custom "})", true},
               {R"({"source":"builtin"})", false},
               {R"({"label":"mine"})", false},
               {"not json", false}};
  for (const Case& c : cases) {
    write_file(dir / "crossroads-mint.json", c.text);
    write_file(dir / "masters" / "body.master.html", "edited");
    ASSERT_TRUE(install_builtin_richpost_themes(s.package).ok());
    EXPECT_EQ(*read_utf8_file(dir / "crossroads-mint.json") == c.text, c.kept) << c.text;
    EXPECT_EQ(*read_utf8_file(dir / "masters" / "body.master.html") == "edited", c.kept) << c.text;
  }
}

TEST(RichpostThemeFiles, BuiltinInstallLeavesSameBytesAlone) {
  Store s;
  ASSERT_TRUE(install_builtin_richpost_themes(s.package).ok());
  fs::path file = s.themes / "crossroads-mint" / "assets" / "cover.svg";
  auto before = fs::last_write_time(file);
  fs::last_write_time(file, before - std::chrono::hours(1));
  ASSERT_TRUE(install_builtin_richpost_themes(s.package).ok());
  EXPECT_EQ(fs::last_write_time(file), before - std::chrono::hours(1));
}

TEST(RichpostThemeFiles, BuiltinInstallReportsWriteFailure) {
  Store s;
  write_file(s.themes / "crossroads-mint" / "masters", "a file where the folder belongs");
  EXPECT_FALSE(install_builtin_richpost_themes(s.package).ok());
}

}  // namespace
}  // namespace zarvo
