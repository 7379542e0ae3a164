// "layout.html": 51 lines, the token values as CSS text, the scales in their
// shortest form, an escaped title and one card a page with an id.
#include <gtest/gtest.h>

#include "manuscripts/richpost_pages/richpost_layout_page.h"

namespace zarvo {
namespace {

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out(1);
  for (char c : text) {
    if (c == '\n') {
      out.emplace_back();
    } else {
      out.back() += c;
    }
  }
  return out;
}

TEST(RichpostLayoutPage, LinesValuesAndCards) {
  Json tokens = {{"cssVars",
                  {{"--rb-shell-bg", "  #111  "},
                   {"--rb-preview-card-bg", 12},
                   {"--rb-text", 1.5},
                   {"--rb-muted", true},
                   {"--rb-preview-card-border", ""},
                   {"--rb-preview-card-shadow", Json::object()}}}};
  Json pages =
      Json::array({Json{{"id", "page-001"}}, Json{{"label", "no id"}}, Json{{"id", "page-002"}, {"label", "A&B"}}});
  std::string html = render_richpost_layout_html("a & <b>", pages, tokens, 1, 1.2);
  std::vector<std::string> lines = lines_of(html);
  ASSERT_EQ(lines.size(), 51u);
  EXPECT_EQ(html.back(), '>');
  EXPECT_EQ(lines[5], "  <title>a &amp; &lt;b&gt;</title>");
  EXPECT_EQ(lines[9], "      --bg:#111;");
  EXPECT_EQ(lines[10], "      --card:12;");
  EXPECT_EQ(lines[11], "      --text:1.5;");
  EXPECT_EQ(lines[12], "      --muted:true;");
  EXPECT_EQ(lines[13], "      --line:;");
  EXPECT_EQ(lines[14], "      --shadow:;");
  EXPECT_EQ(lines[15], "      --heading-font:;");
  EXPECT_TRUE(lines[28].ends_with("String(1);"));
  EXPECT_TRUE(lines[29].ends_with("String(1.2);"));
  const std::string& main = lines[47];
  ASSERT_TRUE(
      main.starts_with("    <main class=\"pages\"><section class=\"preview-card\"><iframe title=\"page-001\" "
                       "src=\"./pages/page-001.html?v="))
      << main;
  EXPECT_NE(main.find("</iframe></section><section class=\"preview-card\"><iframe title=\"A&amp;B\" "
                      "src=\"./pages/page-002.html?v="),
            std::string::npos);
  EXPECT_TRUE(main.ends_with("\" loading=\"lazy\"></iframe></section></main>"));

  EXPECT_EQ(lines_of(render_richpost_layout_html("t", Json::array(), Json::object(), 1.05, 1))[47],
            "    <main class=\"pages\"></main>");
  EXPECT_EQ(lines_of(render_richpost_layout_html("t", Json::array(), Json::object(), 1.05, 1))[9], "      --bg:;");
}

}  // namespace
}  // namespace zarvo
