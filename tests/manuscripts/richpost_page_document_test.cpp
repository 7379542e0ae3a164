// A rich-post page document: role, template and id on the host, CSS
// variables merged tokens < role < page, the master from the theme, else the
// package, else the default scaffold, zones filled in their fixed order.
#include <gtest/gtest.h>

#include "manuscripts/richpost_pages/richpost_page_document.h"
#include "helpers/manuscript_paths.h"
#include "manuscripts/richpost_scaffold.h"
#include "manuscripts/richpost_themes.h"
#include "support/temp_env.h"
#include "support/page_block_fixture.h"

namespace zarvo {
namespace {

using testing::TempEnv;
using testing::write_file;

PageBlock block(std::string id, std::string type, std::string text) {
  return testing::page_block(std::move(id), std::move(type), std::move(text));
}

std::string host_line(const std::string& html) {
  size_t start = html.find("  <section class=\"rb-page-host\"");
  return html.substr(start, html.find('\n', start) - start);
}

std::string body_of(const std::string& html) {
  size_t start = html.find('\n', html.find("<section class=\"rb-page-host\"")) + 1;
  return html.substr(start, html.rfind("\n  </section>") - start);
}

struct PageDocument : ::testing::Test {
  TempEnv env;
  std::filesystem::path pkg = env.root() / "content" / "manuscripts" / "post";
  RichpostThemeSpec theme = [] {
    RichpostThemeSpec t = default_richpost_theme();
    t.id = "mytheme";
    return t;
  }();
  std::vector<PageBlock> listed = {block("h1_001", "heading", "T {{zone:footer}}"),
                                   block("p_001", "paragraph", "para")};
  PageBlockIndex blocks = index_page_blocks(listed);
  std::map<std::string, PackageImageAsset> assets = {{"a1", {"a1", "A", "file:///a.png", "image"}}};
  Json tokens = {{"cssVars", {{"--rb-text", "#111111"}, {"--rb-page-bg", "#ffffff"}}},
                 {"roleCssVars", {{"body", {{"--rb-text", "#222222"}}}, {"cover", {{"--rb-cover", "1"}}}}}};

  std::string render(const Json& page, size_t position = 0) {
    return render_richpost_page_html(pkg, theme, "Spring trip", page, position, blocks, assets, tokens, 1, 1.2);
  }
};

TEST_F(PageDocument, HostStyleIdAndTitle) {
  Json page = {{"master", "hero-dark"},
               {"template", "quote"},
               {"styleOverrides",
                {{"--rb-text", "#333333"},
                 {"color", "red"},
                 {"--rb-gap_x", "1"},
                 {"--RB-gap", "1"},
                 {"--rb-gap", " 12 "},
                 {"--rb-flag", true},
                 {"--rb-q", "a\"b"},
                 {"--rb-null", nullptr}}}};
  std::string html = render(page, 4);
  EXPECT_EQ(host_line(html),
            "  <section class=\"rb-page-host\" data-page-id=\"page-005\" data-master=\"body\" data-template=\"quote\" "
            "style=\"--rb-flag:true;--rb-gap:12;--rb-page-bg:#ffffff;--rb-q:a&quot;b;--rb-text:#333333;\">");
  EXPECT_NE(html.find("  <title>Spring trip - 第 5 页</title>\n"), std::string::npos);
  EXPECT_TRUE(html.ends_with("  </section>\n</body>\n</html>"));
  EXPECT_NE(html.find("'fontScale', 1, 0.8, 1.6"), std::string::npos);
  EXPECT_NE(html.find("'lineHeightScale', 1.2, 0.8, 1.4"), std::string::npos);

  html = render(Json{{"master", "cover"}, {"template", "text-stack"}, {"id", " p7 "}, {"title", "Own"}});
  EXPECT_NE(host_line(html).find("data-page-id=\" p7 \" data-master=\"cover\" data-template=\"text-stack\""),
            std::string::npos);
  EXPECT_NE(host_line(html).find("--rb-cover:1;"), std::string::npos);
  EXPECT_NE(html.find("<title>Own</title>"), std::string::npos);
  EXPECT_NE(host_line(render(Json{{"id", "  "}}, 4)).find("data-page-id=\"page-005\""), std::string::npos);
}

TEST_F(PageDocument, MasterSources) {
  Json page = {{"master", "hero-dark"}};
  EXPECT_EQ(body_of(render(page)).substr(4, 20), default_richpost_master_scaffold().substr(0, 20));
  write_file(package_master_html_path(pkg, "hero-dark"), "  package {{zone:media}}|{{zone:sidebar}}  ");
  EXPECT_EQ(body_of(render(page)), "    package |{{zone:sidebar}}");
  const auto theme_master = richpost_theme_master_path(pkg, "mytheme", "hero-dark");
  write_file(theme_master, "   \n ");
  EXPECT_EQ(body_of(render(page)), "    package |{{zone:sidebar}}");
  write_file(theme_master, "theme {{zone:sidebar}}");
  EXPECT_EQ(body_of(render(page)), "    theme {{zone:sidebar}}");
  page["zones"] = {{"sidebar", {{"blockIds", {"p_001"}}}}};
  EXPECT_EQ(body_of(render(page)), "    theme <section class=\"rb-block rb-paragraph\"><p>para</p></section>");
}

TEST_F(PageDocument, ZoneOrderAndContent) {
  write_file(package_master_html_path(pkg, "body"), "[{{zone:title}}][{{zone:body}}][{{zone:title}}]");
  Json fragment = {{"sourceBlockId", "p_001"}, {"kind", "paragraph"},           {"level", nullptr},
                   {"text", "frag"},           {"continuedFromPrevious", true}, {"continuesToNext", false}};
  Json page = {
      {"zones",
       {{"body", {{"assetIds", {"a1", "zz"}}, {"blockIds", {"h1_001", "p_001", "nope"}}, {"fragments", {fragment}}}},
        {"footer", {{"blockIds", {"p_001"}}}}}}};
  const std::string figure =
      "<figure class=\"page-asset\" data-asset-id=\"a1\"><img src=\"file:///a.png\" alt=\"A\" "
      "loading=\"lazy\" /></figure>";
  const std::string frag = "<section class=\"rb-block rb-paragraph\"><p>frag</p></section>";
  const std::string para = "<section class=\"rb-block rb-paragraph\"><p>para</p></section>";
  const std::string head =
      "<section class=\"rb-block rb-heading rb-heading-level-2\"><h2>T " + para + "</h2></section>";
  EXPECT_EQ(body_of(render(page)), "    [][" + figure + frag + head + para + "][]");
  page["zones"]["body"]["fragments"][0]["continuedFromPrevious"] = false;
  EXPECT_EQ(body_of(render(page)), "    [][" + figure + head + para + frag + "][]");
  // The title zone's heading carries the footer placeholder, filled after the title.
  page["zones"] = {{"title", {{"blockIds", {"h1_001"}}}}, {"footer", {{"blockIds", {"p_001"}}}}};
  EXPECT_EQ(body_of(render(page)), "    [" + head + "][][" + head + "]");
}

}  // namespace
}  // namespace zarvo
