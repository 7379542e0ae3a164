// Block, fragment and picture HTML of rich-post pages: heading levels and the
// stripped outer paragraph, paragraphs, blank text, tables and strikethrough
// on with footnotes off, page breaks giving nothing, and escaped pictures.
#include <gtest/gtest.h>

#include "manuscripts/richpost_pages/richpost_block_html.h"

namespace zarvo {
namespace {

const std::string kHead = "<section class=\"rb-block rb-heading rb-heading-level-";
const std::string kPara = "<section class=\"rb-block rb-paragraph\">";

TEST(RichpostBlockHtml, Blocks) {
  struct Case {
    const char* type;
    std::optional<uint8_t> level;
    const char* text;
    std::string html;
  } cases[] = {
      {"heading", 3, "a **b** c", kHead + "3\"><h3>a <strong>b</strong> c</h3></section>"},
      {"heading", std::nullopt, "x", kHead + "2\"><h2>x</h2></section>"},
      {"heading", 0, "x", kHead + "1\"><h1>x</h1></section>"},
      {"heading", 9, "x", kHead + "6\"><h6>x</h6></section>"},
      {"heading", 1, "## x", kHead + "1\"><h1><h2>x</h2></h1></section>"},
      {"heading", 2, "a\n\nb", kHead + "2\"><h2>a</p>\n<p>b</h2></section>"},
      {"paragraph", std::nullopt, "word", kPara + "<p>word</p></section>"},
      {"Heading", 1, "word", kPara + "<p>word</p></section>"},
      {"paragraph", std::nullopt, "  \n ", kPara + "  <br /> </section>"},
      {"paragraph", std::nullopt, "~~gone~~", kPara + "<p><del>gone</del></p></section>"},
      {"paragraph", std::nullopt, "<b>raw</b>", kPara + "<p><b>raw</b></p></section>"},
      {"page-break", std::nullopt, "anything", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(render_markdown_block_html(c.type, c.level, c.text), c.html) << c.text;
  EXPECT_NE(render_inline_markdown_html("| a | b |\n| --- | --- |\n| 1 | 2 |").find("<table>"), std::string::npos);
  EXPECT_EQ(render_inline_markdown_html("x[^1]\n\n[^1]: note").find("footnote"), std::string::npos);
  EXPECT_EQ(render_inline_markdown_html("- [ ] task").find("checkbox"), std::string::npos);
}

TEST(RichpostBlockHtml, Fragments) {
  EXPECT_EQ(render_fragment_html(Json{{"kind", "heading"}}), std::nullopt);
  EXPECT_EQ(render_fragment_html(Json{{"text", 3}}), std::nullopt);
  EXPECT_EQ(render_fragment_html(Json{{"text", "x"}, {"kind", "heading"}, {"level", 2.0}}),
            kHead + "2\"><h2>x</h2></section>");
  EXPECT_EQ(render_fragment_html(Json{{"text", "x"}, {"kind", "heading"}, {"level", 300}}),
            kHead + "2\"><h2>x</h2></section>");
  EXPECT_EQ(render_fragment_html(Json{{"text", "x"}, {"kind", "heading"}, {"level", 4}}),
            kHead + "4\"><h4>x</h4></section>");
  EXPECT_EQ(render_fragment_html(Json{{"text", "x"}}), kPara + "<p>x</p></section>");
}

TEST(RichpostBlockHtml, Figure) {
  EXPECT_EQ(render_asset_figure_html({"a<1", "Tom & \"Jerry\"", "file:///a.png", "image"}),
            "<figure class=\"page-asset\" data-asset-id=\"a&lt;1\"><img src=\"file:///a.png\" "
            "alt=\"Tom &amp; &quot;Jerry&quot;\" loading=\"lazy\" /></figure>");
}

}  // namespace
}  // namespace zarvo
