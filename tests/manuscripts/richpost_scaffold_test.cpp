// A post package's layout tokens and role masters from its theme: the
// generated tokens and frame percentages, the customised flags and the
// up-to-date test, a theme's own tokens and masters, and the catalog.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "helpers/file_utils.h"
#include "helpers/owned_fd.h"
#include "manuscripts/richpost_builtin_theme.h"
#include "manuscripts/richpost_scaffold.h"
#include "manuscripts/richpost_theme_files.h"
#include "manuscripts/richpost_themes.h"
#include "support/temp_env.h"
#include "theme_store_fixture.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::write_file;

struct Package : testing::ThemeStoreHome {
  std::string text(const fs::path& p) { return read_utf8_file(p).value_or("<missing>"); }
  fs::path master(const char* role) { return package / "masters" / (std::string(role) + ".master.html"); }
};

TEST(RichpostScaffold, FramePercentages) {
  struct Case {
    double value;
    const char* text;
  } cases[] = {{0.58, "58.000%"},  // 57.99999999999999
               {0.12, "12.000%"},     {0.139, "13.900%"},  {0.792, "79.200%"},
               {0.0012345, "0.123%"}, {0.000625, "0.062%"}};  // 0.0625 exactly: the tie goes to the even digit
  for (const Case& c : cases) EXPECT_EQ(richpost_frame_percent(c.value), c.text) << c.value;
}

TEST(RichpostScaffold, NewPackageGetsTheDefaultTokensAndMasters) {
  Package p;
  auto tokens = ensure_richpost_scaffold(p.package, Json::object());
  ASSERT_TRUE(tokens.ok()) << tokens.error();
  EXPECT_EQ((*tokens)["version"], 1);
  EXPECT_EQ((*tokens)["themeId"], "default");
  EXPECT_EQ((*tokens)["cssVars"].size(), 31u);
  EXPECT_EQ((*tokens)["cssVars"]["--rb-body-line-height"], "1.92");
  EXPECT_EQ((*tokens)["roleCssVars"]["cover"], (Json{{"--rb-frame-left", "12.000%"},
                                                     {"--rb-frame-top", "18.000%"},
                                                     {"--rb-frame-width", "76.000%"},
                                                     {"--rb-frame-height", "58.000%"}}));
  EXPECT_EQ((*tokens)["roleCssVars"]["body"]["--rb-frame-width"], "84.000%");
  EXPECT_EQ((*tokens)["roleCssVars"]["ending"]["--rb-frame-top"], "24.000%");
  EXPECT_EQ(read_json_or_default(p.package / "layout.tokens.json", Json()), *tokens);
  const std::string& scaffold = default_richpost_master_scaffold();
  EXPECT_EQ(std::count(scaffold.begin(), scaffold.end(), '\n'), 69);
  EXPECT_NE(scaffold.back(), '\n');
  EXPECT_TRUE(richpost_master_is_current(scaffold));
  for (const char* role : {"cover", "body", "ending"}) EXPECT_EQ(p.text(p.master(role)), scaffold) << role;
}

// A scaffold already current is left as it is (not written again); a file
// removed, cut short or changed, or a link where a file belongs, is written
// again in full.
TEST(RichpostScaffold, CurrentFilesStayAndOthersAreWrittenAgain) {
  Package p;
  ASSERT_TRUE(ensure_richpost_scaffold(p.package, Json::object()).ok());
  const fs::path tokens_file = p.package / "layout.tokens.json";
  const std::string tokens_text = p.text(tokens_file);
  auto inode = [](const fs::path& file) {
    struct stat info {};
    return ::lstat(file.c_str(), &info) == 0 ? info.st_ino : ino_t(0);
  };
  const ino_t tokens_inode = inode(tokens_file);
  const ino_t cover_inode = inode(p.master("cover"));
  ASSERT_NE(tokens_inode, ino_t(0));
  // Held open past its removal below, so that its inode number is not free
  // for the file written in its place (the file system hands a freed number
  // out again, sooner the busier it is).
  OwnedFd held_cover(::open(p.master("cover").c_str(), O_RDONLY | O_CLOEXEC));
  ASSERT_GE(held_cover.fd, 0);

  fs::remove(p.master("body"));
  write_file(p.master("ending"), default_richpost_master_scaffold().substr(0, 40));
  std::string changed = default_richpost_master_scaffold();
  changed[changed.size() / 2] = '#';
  write_file(tokens_file, tokens_text.substr(0, tokens_text.size() - 1) + " ");
  write_file(p.package / "elsewhere.html", default_richpost_master_scaffold());
  fs::remove(p.master("cover"));
  fs::create_symlink(p.package / "elsewhere.html", p.master("cover"));
  ASSERT_TRUE(ensure_richpost_scaffold(p.package, Json::object()).ok());
  EXPECT_EQ(p.text(tokens_file), tokens_text);
  for (const char* role : {"cover", "body", "ending"}) {
    EXPECT_EQ(p.text(p.master(role)), default_richpost_master_scaffold()) << role;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(p.master(role)))) << role;
  }

  const ino_t body_inode = inode(p.master("body"));
  ASSERT_TRUE(ensure_richpost_scaffold(p.package, Json::object()).ok());
  EXPECT_EQ(inode(p.master("body")), body_inode);
  EXPECT_NE(inode(p.master("cover")), cover_inode);
  held_cover.reset();
  write_file(p.master("body"), changed);
  ASSERT_TRUE(ensure_richpost_scaffold(p.package, Json::object()).ok());
  EXPECT_EQ(p.text(p.master("body")), default_richpost_master_scaffold());
  const ino_t rewritten_tokens = inode(tokens_file);
  ASSERT_TRUE(ensure_richpost_scaffold(p.package, Json::object()).ok());
  EXPECT_EQ(inode(tokens_file), rewritten_tokens);
}

TEST(RichpostScaffold, CustomisedMastersStayWhileCurrent) {
  Package p;
  std::string stage = ".rb-page-host .rb-stage {\n  position: relative;\n  width: 100%;\n  height: 100%;";
  std::string kept =
      "<div data-zone-frame=\"content\" style=\"left:var(--rb-frame-left)\"></div><style>" + stage + "}</style>";
  struct Case {
    std::string text;
    bool stays;
  } cases[] = {{kept, true},
               {kept + "rb-stage-stack", false},
               {kept + "min-height: var(--rb-frame-height", false},
               {"<div style=\"left:var(--rb-frame-left)\"></div><style>" + stage + "}</style>", false}};
  for (bool flagged : {false, true}) {
    for (const Case& c : cases) {
      write_file(p.master("body"), c.text);
      fs::remove(p.master("ending"));
      ASSERT_TRUE(ensure_richpost_scaffold(p.package, Json{{"richpostMastersCustomized", flagged}}).ok());
      EXPECT_EQ(p.text(p.master("body")) == c.text, flagged && c.stays) << flagged << " " << c.text;
      EXPECT_EQ(p.text(p.master("ending")), default_richpost_master_scaffold());
    }
  }
}

TEST(RichpostScaffold, CustomisedTokens) {
  Package p;
  Json manifest = {{"richpostTokensCustomized", true}};
  ASSERT_TRUE(ensure_richpost_scaffold(p.package, manifest).ok());
  Json saved = read_json_or_default(p.package / "layout.tokens.json", Json());
  saved["cssVars"] = Json{{"--rb-page-bg", "black"}, {"--rb-extra", 12}, {"color", "red"}};
  saved["roleCssVars"]["body"]["--rb-frame-left"] = "20%";
  saved["roleCssVars"][" Hero Card "] = Json{{"--rb-x", "1"}};
  saved["roleCssVars"]["!!!"] = Json{{"--rb-y", "1"}};
  std::string file_text = saved.dump(2);
  write_file(p.package / "layout.tokens.json", file_text);
  auto tokens = ensure_richpost_scaffold(p.package, manifest);
  ASSERT_TRUE(tokens.ok());
  EXPECT_EQ((*tokens)["cssVars"]["--rb-page-bg"], "black");
  EXPECT_EQ((*tokens)["cssVars"]["--rb-extra"], "12");
  EXPECT_FALSE((*tokens)["cssVars"].contains("color"));
  EXPECT_EQ((*tokens)["cssVars"].size(), 32u);
  EXPECT_EQ((*tokens)["roleCssVars"]["body"]["--rb-frame-left"], "8.000%");  // the theme frames the pages
  EXPECT_EQ((*tokens)["roleCssVars"]["hero-card"], (Json{{"--rb-x", "1"}}));
  EXPECT_EQ((*tokens)["roleCssVars"].size(), 4u);
  EXPECT_EQ(p.text(p.package / "layout.tokens.json"), file_text);  // untouched

  // Incomplete saved tokens are regenerated from the theme.
  saved["roleCssVars"]["ending"].erase("--rb-frame-height");
  write_file(p.package / "layout.tokens.json", saved.dump());
  tokens = ensure_richpost_scaffold(p.package, manifest);
  EXPECT_EQ((*tokens)["cssVars"]["--rb-page-bg"], "#ffffff");
  EXPECT_EQ(read_json_or_default(p.package / "layout.tokens.json", Json()), *tokens);
}

TEST(RichpostScaffold, ThemeFilesWin) {
  Package p;
  RichpostThemeSpec t = builtin_crossroads_mint_theme();
  t.id = "mine";
  t.cover_background_path = "";
  t.body_background_path = "";
  t.ending_background_path = "";
  write_file(p.themes / "mine" / "mine.json", richpost_theme_spec_to_value(t).dump());
  write_file(p.themes / "mine" / "layout.tokens.json", "{broken");
  write_file(p.themes / "mine" / "masters" / "body.master.html", "<div>theme body</div>");
  write_file(p.master("body"), "user body");
  Json manifest = {{"richpostThemeId", "mine"}, {"richpostMastersCustomized", true}};
  auto tokens = ensure_richpost_scaffold(p.package, manifest);
  ASSERT_TRUE(tokens.ok()) << tokens.error();
  EXPECT_EQ(p.text(p.package / "layout.tokens.json"), "{broken");
  EXPECT_EQ(*tokens, generate_richpost_theme_tokens(p.package, t));
  EXPECT_EQ((*tokens)["themeId"], "mine");
  EXPECT_EQ(p.text(p.master("body")), "<div>theme body</div>");

  // The built-in theme: its tokens and masters are copied, its backgrounds embedded.
  tokens = ensure_richpost_scaffold(p.package, Json{{"richpostThemeId", "crossroads-mint"}});
  ASSERT_TRUE(tokens.ok());
  EXPECT_EQ(p.text(p.package / "layout.tokens.json"), p.text(p.themes / "crossroads-mint" / "layout.tokens.json"));
  EXPECT_EQ(p.text(p.master("cover")), p.text(p.themes / "crossroads-mint" / "masters" / "cover.master.html"));
  EXPECT_EQ((*tokens)["cssVars"]["--rb-surface-radius"], "38px");
  std::string bg = (*tokens)["roleCssVars"]["cover"]["--rb-background-image"];
  EXPECT_EQ(bg.rfind("url(\"data:image/svg+xml;base64,", 0), 0u);
}

TEST(RichpostScaffold, MastersMustBeAFolderOfThePackage) {
  Package p;
  fs::create_directories(p.env.root() / "elsewhere");
  fs::create_directory_symlink(p.env.root() / "elsewhere", p.package / "masters");
  EXPECT_FALSE(ensure_richpost_scaffold(p.package, Json::object()).ok());
  EXPECT_TRUE(fs::is_empty(p.env.root() / "elsewhere"));
}

// A link in place of the theme store refuses the scaffold with its reason
// before anything is written, there or in the package.
TEST(RichpostScaffold, ALinkInPlaceOfTheThemeStoreRefusesTheScaffold) {
  Package p;
  const fs::path elsewhere = p.env.root() / "elsewhere";
  fs::create_directories(elsewhere);
  fs::create_directory_symlink(elsewhere, p.themes);
  auto tokens = ensure_richpost_scaffold(p.package, Json::object());
  ASSERT_FALSE(tokens.ok());
  EXPECT_NE(tokens.error().find("themes」是一个链接"), std::string::npos) << tokens.error();
  EXPECT_TRUE(fs::is_empty(elsewhere));
  EXPECT_FALSE(fs::exists(p.package / "layout.tokens.json"));
}

TEST(RichpostScaffold, Catalog) {
  Package p;
  RichpostThemeSpec b = default_richpost_theme();
  b.id = "b";
  b.label = "B";
  RichpostThemeSpec a = b;
  a.id = "a";
  a.label = "A";
  write_file(p.themes / "b" / "b.json", richpost_theme_spec_to_value(b).dump());
  write_file(p.themes / "a" / "a.json", richpost_theme_spec_to_value(a).dump());
  RichpostThemeSpec c = b;
  c.id = "c";
  c.label = "C";
  auto ids = [](const Json& catalog) {
    std::vector<std::string> out;
    for (const Json& t : catalog) out.push_back(t["id"]);
    return out;
  };
  EXPECT_EQ(ids(richpost_theme_catalog(p.package, Json{{"richpostThemeSnapshot", richpost_theme_spec_to_value(c)}})),
            (std::vector<std::string>{"a", "b", "c", "crossroads-mint"}));
  EXPECT_EQ(richpost_theme_catalog(p.package, Json::object())[0].size(), 28u);
}

}  // namespace
}  // namespace zarvo
