// Turning pages into text: tag stripping, entities, white space, titles,
// HTML detection and the truncation marker.
#include <gtest/gtest.h>

#include "tools/web_access/html_text.h"

namespace zarvo {
namespace {

TEST(HtmlText, StripsPagesToReadableText) {
  const struct {
    std::string html;
    std::string text;
  } cases[] = {
      {"<script>var x = 1;</script><style>p{}</style><p>Only this.</p>", "Only this."},
      {"<SCRIPT type=x>\nalert(1)\n</SCRIPT>kept", "kept"},
      {"<noscript>no</noscript><svg><path/></svg>yes", "yes"},
      {"<script>never closed", "never closed"},  // an unclosed block is only a tag; its text stays
      {"<p>one</p><p>two</p>", "one\n\ntwo"},
      {"<ul><li>a</li><li>b</li></ul>", "a\n\nb"},
      {"<p>line<br>break</p>", "line\nbreak"},
      {"<table><tr><td>a</td><td>b</td></tr></table>", "a b"},
      {"<p>wo<b>rd</b></p>", "wo rd"},
      {"text<pre>code</pre>", "text\ncode"},
      {"&amp;lt; &#160; &AMP;", "&lt; &#160; &AMP;"},
      {"&lt;b&gt;shown&lt;/b&gt;", "<b>shown</b>"},
      {"a\r\n   \r\n\r\nb", "a\n\n\nb"},  // blank lines of spaces become empty lines
      {"x\t\t  y", "x y"},
      {"\xC2\xA0 padded \xC2\xA0", "padded"},
  };
  for (const auto& c : cases) EXPECT_EQ(strip_html_to_text(c.html), c.text) << c.html;
}

TEST(HtmlText, DecodesOnlyTheKnownEntitiesOnce) {
  EXPECT_EQ(decode_html_entities("&nbsp;&lt;&gt;&quot;&#39;&apos;&amp;"), " <>\"''&");
  EXPECT_EQ(decode_html_entities("&amp;lt;"), "&lt;");
  EXPECT_EQ(decode_html_entities("&eacute; &#x41; &LT;"), "&eacute; &#x41; &LT;");
}

TEST(HtmlText, NormalisesWhiteSpace) {
  EXPECT_EQ(normalize_plain_text("a\r\nb\rc"), "a\nb\nc");
  EXPECT_EQ(normalize_plain_text("a\n\n\n\nb"), "a\n\nb");
  EXPECT_EQ(normalize_plain_text("  a  \n  b  "), "a\nb");
  // Runs of line feeds are folded before lines are trimmed.
  EXPECT_EQ(normalize_plain_text("a\n \n \n \nb"), "a\n\n\n\nb");
  EXPECT_EQ(normalize_plain_text(" \n "), "");
}

TEST(HtmlText, TitleIsDecodedAndNormalised) {
  EXPECT_EQ(extract_html_title("<head><title>  Fish &amp; Chips </title></head>"), "Fish & Chips");
  EXPECT_EQ(extract_html_title("<TITLE lang=en>Two\nlines</TITLE>"), "Two\nlines");
  EXPECT_EQ(extract_html_title("<title><b>kept</b></title>"), "<b>kept</b>");
  EXPECT_EQ(extract_html_title("<title>first</title><title>second</title>"), "first");
  EXPECT_EQ(extract_html_title("<p>no title</p>"), std::nullopt);
  EXPECT_EQ(extract_html_title("<title>  </title>"), std::nullopt);
}

TEST(HtmlText, DetectsHtmlByTypeOrStart) {
  const struct {
    std::string type;
    std::string body;
    bool html;
  } cases[] = {
      {"text/html;charset=utf-8", "plain words", true}, {"application/XHTML+xml", "", true},
      {"text/plain", "\n  <!DOCTYPE HTML><p>x", true},  {"text/plain", "\n<HTML>", true},
      {"text/plain", "\xEF\xBB\xBF<html>", false},  // a byte-order mark is not white space
      {"text/plain", "<!doctype  html>", false},        {"", "just text", false},
  };
  for (const auto& c : cases) EXPECT_EQ(looks_like_html(c.type, c.body), c.html) << c.type << " / " << c.body;
}

TEST(HtmlText, TruncationAddsAMarker) {
  EXPECT_EQ(truncate_text_with_marker("abcde", 5), "abcde");
  EXPECT_EQ(truncate_text_with_marker("abcdef", 5), "abcde\n\n[truncated]");
  EXPECT_EQ(truncate_text_with_marker("\xC3\xA9\xC3\xA9", 1), "\xC3\xA9\n\n[truncated]");
}

}  // namespace
}  // namespace zarvo
