// Measuring rich-post text and paginating blocks: the width classes, wrapped
// lines and heights with their exact numbers, groups at page breaks, roles by
// the final page count, headings kept with what follows, fragments cut at
// sentence or clause breaks, and one asset a page.
#include <gtest/gtest.h>

#include "manuscripts/richpost_pages/richpost_measure.h"
#include "manuscripts/richpost_pages/richpost_paginate.h"
#include "manuscripts/richpost_themes.h"

namespace zarvo {
namespace {

std::string repeat(std::string_view piece, size_t n) {
  std::string out;
  for (size_t i = 0; i < n; ++i) out += piece;
  return out;
}

PageBlock block(std::string id, std::string type, std::string text, std::optional<uint8_t> level = std::nullopt) {
  PageBlock b;
  b.id = std::move(id);
  b.type = std::move(type);
  b.text = std::move(text);
  b.level = level;
  return b;
}
PageBlock para(std::string id, std::string text) { return block(std::move(id), "paragraph", std::move(text)); }
PageBlock brk(std::string id) { return block(std::move(id), "page-break", ""); }

Json plan_of(const std::vector<PageBlock>& blocks, const RichpostThemeSpec& theme = default_richpost_theme(),
             std::optional<std::string> cover = std::nullopt, std::vector<std::string> images = {}) {
  return paginate_page_blocks("T", blocks, cover, images, "markdown-auto-reflow", 1, 1, theme);
}

std::vector<std::string> masters_of(const Json& plan) {
  std::vector<std::string> out;
  for (const Json& p : plan["pages"]) out.push_back(p["master"]);
  return out;
}

TEST(RichpostMeasure, Widths) {
  EXPECT_NEAR(text_width_units("ABabcdefgh1234  ,!"), 10.0, 1e-9);
  struct Case {
    const char* text;
    double width;
  } cases[] = {{"\n\r", 0},  {"\u00a0", 0.32}, {"\u3000", 0.32}, {"\t", 0.32}, {"é", 1.0}, {"中", 1.0},
               {"。", 0.72}, {"“", 0.72},      {"（", 0.72},     {"~", 0.38},  {"😀", 1.0}, {"\xff", 1.0}};
  for (const Case& c : cases) EXPECT_NEAR(text_width_units(c.text), c.width, 1e-9) << c.text;
}

TEST(RichpostMeasure, LinesAndHeights) {
  const double w = 0.84;
  EXPECT_EQ(count_wrapped_lines("", 10), 1u);
  EXPECT_EQ(count_wrapped_lines("a\n\n  \nb\r\nc\n", 100), 3u);
  EXPECT_EQ(count_wrapped_lines(repeat("中", 30), 25.735), 2u);
  EXPECT_NEAR(richpost_body_line_height(1, 1), 34.4064, 1e-9);
  struct Case {
    const char* type;
    std::optional<uint8_t> level;
    std::string text;
    double w;
    double height;
  } cases[] = {
      {"paragraph", std::nullopt, repeat("中", 30), w, 72.941568},
      {"paragraph", std::nullopt, "", w, 38.535168},
      {"paragraph", std::nullopt, "short", w, 38.535168},
      {"list", std::nullopt, "short", w, 38.535168},
      {"heading", 1, repeat("中", 20), w, 92.969856},
      {"heading", 2, "Hello", 0.76, 43.65648},
      {"page-break", std::nullopt, repeat("中", 300), w, 0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(measure_block_height(c.type, c.level, c.text, 1, 1, c.w), c.height, 1e-6) << c.type << " " << c.text;
  }
  EXPECT_DOUBLE_EQ(measure_block_height("heading", 6, "Hi", 1, 1, w),
                   measure_block_height("heading", 0, "Hi", 1, 1, w));
  EXPECT_DOUBLE_EQ(measure_block_height("heading", 0, "Hi", 1, 1, w), (1 + 0.24) * 1.22 * 16);
  EXPECT_DOUBLE_EQ(measure_block_height("heading", std::nullopt, "Hi", 1, 1, w),
                   measure_block_height("heading", 2, "Hi", 1, 1, w));
  // The line-height scale leaves headings alone.
  EXPECT_DOUBLE_EQ(measure_block_height("heading", 1, "Hi", 1, 1.4, w),
                   measure_block_height("heading", 1, "Hi", 1, 1, w));
}

TEST(RichpostPaginate, CapacitiesAndLineUnits) {
  const double lh = richpost_body_line_height(1, 1);
  const double reserve = 0.85 * lh + 7;
  EXPECT_NEAR(page_capacity("cover").height, 433.0667, 1e-4);
  EXPECT_NEAR(page_capacity("cover").height - reserve, 396.82, 0.005);
  EXPECT_NEAR(page_capacity("body").height - reserve, 546.15, 0.005);
  EXPECT_NEAR(page_capacity("ending").height - reserve, 322.15, 0.005);
  EXPECT_NEAR(560 * page_capacity("body").width_fraction / (17.92 * 1.02), 25.735, 0.001);
  EXPECT_NEAR(560 * page_capacity("cover").width_fraction / (17.92 * 1.02), 23.284, 0.001);
  EXPECT_EQ(richpost_page_id(0), "page-001");
  EXPECT_EQ(richpost_page_id(999), "page-1000");
}

TEST(RichpostPaginate, EmptyPlansAndSinglePages) {
  for (const auto& blocks : {std::vector<PageBlock>{}, std::vector<PageBlock>{brk("b1"), brk("b2")}}) {
    Json plan = plan_of(blocks, default_richpost_theme(), "cover-img");
    EXPECT_EQ(plan["pageCount"], 1);
    EXPECT_EQ(plan["pages"][0]["id"], "page-001");
    EXPECT_EQ(plan["pages"][0]["master"], "body");
    EXPECT_EQ(plan["pages"][0]["zones"], (Json{{"media", {{"assetIds", {"cover-img"}}}}}));
  }
  EXPECT_EQ(plan_of({})["pages"][0]["zones"], Json::object());
  Json plan = plan_of({para("p1", "short")});
  EXPECT_EQ(masters_of(plan), (std::vector<std::string>{"body"}));
  EXPECT_EQ(plan["version"], 1);
  EXPECT_EQ(plan["source"], "markdown-auto-reflow");
  EXPECT_GT(plan["generatedAt"].get<int64_t>(), 0);
  EXPECT_EQ(plan["pages"][0]["styleOverrides"], Json::object());
  RichpostThemeSpec with_bg = default_richpost_theme();
  with_bg.cover_background_path = "themes/x/bg.png";
  EXPECT_EQ(masters_of(plan_of({para("p1", "short")}, with_bg)), (std::vector<std::string>{"cover"}));
  RichpostThemeSpec moved = default_richpost_theme();
  moved.cover_frame.y = 0.2;
  EXPECT_EQ(masters_of(plan_of({para("p1", "short")}, moved)), (std::vector<std::string>{"cover"}));
  // The single cover page measures with the cover capacity: ten one-line
  // paragraphs fit a body page (546.15) but not the cover (396.82).
  std::vector<PageBlock> tall;
  for (int i = 0; i < 10; ++i) tall.push_back(para("p" + std::to_string(i), "line"));
  EXPECT_EQ(plan_of(tall)["pageCount"], 1);
  EXPECT_GE(plan_of(tall, with_bg)["pageCount"].get<int>(), 2);
}

TEST(RichpostPaginate, GroupsAtPageBreaks) {
  EXPECT_EQ(masters_of(plan_of({para("a", "A"), brk("x"), para("b", "B")})),
            (std::vector<std::string>{"cover", "ending"}));
  EXPECT_EQ(masters_of(plan_of({brk("x0"), para("a", "A"), brk("x1"), brk("x2"), para("b", "B"), brk("x3")})),
            (std::vector<std::string>{"cover", "ending"}));
  EXPECT_EQ(masters_of(plan_of({para("a", "A"), brk("x"), para("b", "B"), brk("y"), para("c", "C")})),
            (std::vector<std::string>{"cover", "body", "ending"}));
}

TEST(RichpostPaginate, HeadingsKeepWithNext) {
  // Seven paragraphs (353.75) leave the cover (396.82) too little for the
  // heading, which opens the next page's title zone.
  std::vector<PageBlock> blocks;
  for (int i = 0; i < 7; ++i) blocks.push_back(para("p" + std::to_string(i), "line"));
  blocks.push_back(block("h", "heading", "Next part", 2));
  blocks.push_back(para("after", "text"));
  blocks.push_back(brk("x"));
  blocks.push_back(para("tail", "end"));
  Json plan = plan_of(blocks);
  ASSERT_EQ(plan["pageCount"], 3);
  EXPECT_EQ(plan["pages"][0]["blockIds"].size(), 7u);
  EXPECT_EQ(plan["pages"][1]["zones"]["title"]["blockIds"], (Json{"h"}));
  // With room, a heading after body text is a body fragment of kind "heading".
  Json short_plan = plan_of({para("p", "text"), block("h", "heading", "Sub", 2), para("q", "more")});
  ASSERT_EQ(short_plan["pageCount"], 1);
  const Json& fragments = short_plan["pages"][0]["zones"]["body"]["fragments"];
  ASSERT_EQ(fragments.size(), 3u);
  EXPECT_EQ(fragments[1]["kind"], "heading");
  EXPECT_EQ(fragments[1]["level"], 2);
  EXPECT_EQ(fragments[0]["level"], nullptr);
  // Leading headings go to the title zone.
  Json titled = plan_of({block("h1", "heading", "Title", 1), block("h2", "heading", "Sub", 2), para("p", "x")});
  EXPECT_EQ(titled["pages"][0]["zones"]["title"]["blockIds"], (Json{"h1", "h2"}));
}

// Whether a page ends with a heading: the last of its body fragments, or a
// title with no body under it.
bool ends_with_heading(const Json& page) {
  const Json& zones = page["zones"];
  if (!zones.contains("body")) return zones.contains("title");
  const Json& body = zones["body"];
  return body.contains("fragments") && body["fragments"].back()["kind"] == "heading";
}

TEST(RichpostPaginate, NoPageEndsWithAHeading) {
  // Five short paragraphs (248.7) leave the cover room for the heading and
  // the next line, but too little to start the long paragraph: the heading
  // goes over with it.
  std::vector<PageBlock> blocks;
  for (int i = 0; i < 5; ++i) blocks.push_back(para("p" + std::to_string(i), "line"));
  blocks.push_back(block("h", "heading", "Sub", 2));
  blocks.push_back(para("long", repeat("中", 200)));
  Json plan = plan_of(blocks);
  ASSERT_GE(plan["pageCount"], 2) << plan.dump();
  EXPECT_EQ(plan["pages"][0]["blockIds"], (Json{"p0", "p1", "p2", "p3", "p4"})) << plan.dump();
  EXPECT_EQ(plan["pages"][1]["zones"]["title"]["blockIds"], (Json{"h"})) << plan.dump();
  EXPECT_EQ(plan["pages"][1]["zones"]["body"]["fragments"][0]["sourceBlockId"], "long") << plan.dump();

  // Sections of a heading and a paragraph each, over many pages.
  std::vector<PageBlock> sections{block("t", "heading", "海边的第一天", 1)};
  for (int i = 0; i < 12; ++i) {
    sections.push_back(block("h" + std::to_string(i), "heading", "第 " + std::to_string(i + 1) + " 段路", 2));
    sections.push_back(para("p" + std::to_string(i), repeat("我们沿着海岸走了几个小时，看着渔船回港。", 4)));
  }
  Json long_plan = plan_of(sections);
  ASSERT_GE(long_plan["pageCount"], 3) << long_plan.dump();
  for (const Json& page : long_plan["pages"]) EXPECT_FALSE(ends_with_heading(page)) << page.dump();
}

TEST(RichpostPaginate, LongBlocksSplitIntoFragments) {
  // About three pages of sentences.
  std::string text = repeat("这是一个用来测试分页的句子。", 160);
  Json plan = plan_of({para("long", text)});
  ASSERT_GE(plan["pageCount"].get<int>(), 3);
  std::vector<std::pair<bool, bool>> flags;
  std::string joined;
  for (const Json& page : plan["pages"]) {
    EXPECT_EQ(page["blockIds"], (Json{"long"}));
    for (const Json& f : page["zones"]["body"]["fragments"]) {
      EXPECT_EQ(f["sourceBlockId"], "long");
      flags.emplace_back(f["continuedFromPrevious"], f["continuesToNext"]);
      std::string piece = f["text"];
      EXPECT_EQ(piece.substr(piece.size() - 3), "。") << "cut after a full stop";
      joined += piece;
    }
  }
  EXPECT_EQ(joined, text);  // nothing lost, nothing repeated
  EXPECT_EQ(flags.front(), (std::pair{false, true}));
  EXPECT_EQ(flags.back(), (std::pair{true, false}));
  for (size_t i = 1; i + 1 < flags.size(); ++i) EXPECT_EQ(flags[i], (std::pair{true, true}));
  EXPECT_EQ(masters_of(plan).front(), "cover");
  EXPECT_EQ(masters_of(plan).back(), "ending");
}

TEST(RichpostPaginate, CutsAtWeakBreaksOrAtTheBudget) {
  std::string words = repeat("word ", 1500);
  Json plan = plan_of({para("w", words)});
  std::string first = plan["pages"][0]["zones"]["body"]["fragments"][0]["text"];
  EXPECT_EQ(first.substr(first.size() - 4), "word");  // after a blank, trimmed
  std::string solid = repeat("x", 6000);
  Json hard = plan_of({para("s", solid)});
  std::string joined;
  for (const Json& page : hard["pages"]) joined += page["zones"]["body"]["fragments"][0]["text"].get<std::string>();
  EXPECT_EQ(joined, solid);  // cut exactly at the budget, inside the word
  // A break too early (head narrower than half the budget) is passed over.
  std::string early = "ab。" + repeat("x", 6000);
  std::string head = plan_of({para("e", early)})["pages"][0]["zones"]["body"]["fragments"][0]["text"];
  EXPECT_GT(head.size(), 100u);
}

TEST(RichpostPaginate, ManyShortLinesStandWhole) {
  std::string lines = repeat("- item\n", 40);
  Json plan = plan_of({para("intro", "intro"), para("list", lines)});
  bool whole = false;
  for (const Json& page : plan["pages"]) {
    if (page["zones"]["body"].contains("blockIds")) {
      EXPECT_EQ(page["zones"]["body"]["blockIds"], (Json{"list"}));
      EXPECT_EQ(page["blockIds"], (Json{"list"}));
      whole = true;
    }
  }
  EXPECT_TRUE(whole);
}

TEST(RichpostPaginate, OneAssetAPage) {
  Json plan =
      plan_of({para("a", "A"), brk("x"), para("b", "B")}, default_richpost_theme(), "cover", {"i1", "i2", "i3"});
  ASSERT_EQ(plan["pageCount"], 2);
  EXPECT_EQ(plan["pages"][0]["assetIds"], (Json{"cover"}));
  EXPECT_EQ(plan["pages"][1]["assetIds"], (Json{"i1"}));
  EXPECT_EQ(plan["pages"][1]["zones"]["media"]["assetIds"], (Json{"i1"}));
  Json none = plan_of({para("a", "A"), brk("x"), para("b", "B")});
  EXPECT_EQ(none["pages"][1]["assetIds"], Json::array());
}

TEST(RichpostPaginate, ZonesFromBlockIds) {
  const std::vector<PageBlock> listed{block("h", "heading", "H", 1), para("p", "P"), para("q", "Q")};
  const PageBlockIndex blocks = index_page_blocks(listed);
  EXPECT_EQ(build_page_zones(blocks, "cover", "text-stack", {"p", "q"}, {}),
            (Json{{"title", {{"blockIds", {"p"}}}}, {"body", {{"blockIds", {"q"}}}}}));
  EXPECT_EQ(build_page_zones(blocks, "body", " image-focus ", {"h", "p", "h"}, {"a1", "a2", "a3"}),
            (Json{{"title", {{"blockIds", {"h"}}}},
                  {"body", {{"blockIds", {"p", "h"}}}},
                  {"background", {{"assetIds", {"a1"}}}},
                  {"media", {{"assetIds", {"a2", "a3"}}}}}));
  EXPECT_EQ(build_page_zones(blocks, "ending", "text-stack", {"missing"}, {"a1", "a2"}),
            (Json{{"body", {{"blockIds", {"missing"}}}}, {"background", {{"assetIds", {"a1", "a2"}}}}}));
  EXPECT_EQ(build_page_zones(blocks, "body", "text-stack", {}, {"a1"}), (Json{{"media", {{"assetIds", {"a1"}}}}}));
}

}  // namespace
}  // namespace zarvo
