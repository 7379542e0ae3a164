// Building a stored page plan from a proposal: names normalised, unknown
// blocks and assets dropped, the first zone naming a block keeps it, split
// blocks keep every fragment, leftovers go to overflow pages with the images
// no page shows (never the cover), and empty pages leave no gap in the ids.
#include <gtest/gtest.h>

#include "manuscripts/richpost_pages/richpost_page_plan.h"
#include "manuscripts/richpost_themes.h"
#include "support/page_block_fixture.h"

namespace zarvo {
namespace {

PageBlock block(std::string id, std::string type, std::string text) {
  return testing::page_block(std::move(id), std::move(type), std::move(text));
}

const std::vector<PageBlock> kBlocks = {block("b1", "paragraph", "one"), block("br", "page-break", ""),
                                        block("b2", "paragraph", "two"), block("b3", "paragraph", "three")};
const PackageImageAsset kCover{"c", "C", "file:///c.png", "cover"};
const std::vector<PackageImageAsset> kImages = {{"i1", "I1", "file:///1.png", "image"},
                                                {"i2", "I2", "file:///2.png", "image"}};

Json build(const Json& pages, const std::vector<PageBlock>& blocks = kBlocks) {
  return build_richpost_page_plan(Json{{"pages", pages}}, "T", blocks, kCover, kImages, "ui-corrected", 1, 1,
                                  default_richpost_theme());
}

Json page_with(Json fields) {
  Json page = Json{{"blockIds", Json::array({"b1", "b2", "b3"})}};
  for (auto& [k, v] : fields.items()) page[k] = v;
  return page;
}

TEST(RichpostPagePlan, TemplatesAndMasters) {
  struct Case {
    Json page_template;
    Json master;
    const char* want_template;
    const char* want_master;
  } cases[] = {
      {" quote ", Json(), "quote", "body"},
      {"Quote", Json(), "text-stack", "body"},
      {"grid", Json(), "text-stack", "body"},
      {Json(), Json(), "text-stack", "body"},
      {"text-stack", " Hero Dark! ", "text-stack", "hero-dark"},
      {"ending", "!!!", "ending", "ending"},
      {"ending", Json(), "ending", "ending"},
  };
  for (const Case& c : cases) {
    Json page = page_with({{"id", "x"}});
    if (!c.page_template.is_null()) page["template"] = c.page_template;
    if (!c.master.is_null()) page["master"] = c.master;
    Json plan = build(Json::array({page}));
    ASSERT_EQ(plan["pageCount"], 1) << plan.dump();
    EXPECT_EQ(plan["pages"][0]["template"], c.want_template) << c.page_template.dump();
    EXPECT_EQ(plan["pages"][0]["master"], c.want_master) << c.master.dump();
    EXPECT_EQ(plan["pages"][0]["id"], "page-001");
    EXPECT_EQ(plan["source"], "ui-corrected");
  }
}

TEST(RichpostPagePlan, ZonesKeepFirstClaimAndCleanNames) {
  Json page = {{"zones",
                {{"title", {{"blockIds", {"b1"}}}},
                 {"body", {{"blockIds", {"b1", "b2", "b3", "br", "nope"}}}},
                 {" Media ", {{"assetIds", {"i1", "zz"}}}},
                 {"!!", {{"blockIds", {"b3"}}}}}}};
  Json plan = build(Json::array({page}));
  ASSERT_EQ(plan["pageCount"], 1) << plan.dump();
  const Json& zones = plan["pages"][0]["zones"];
  EXPECT_EQ(zones["body"]["blockIds"], Json::array({"b1", "b2", "b3"}));
  EXPECT_FALSE(zones.contains("title"));
  EXPECT_FALSE(zones.contains("!!"));
  EXPECT_EQ(zones["media"], Json({{"assetIds", {"i1"}}}));
  EXPECT_EQ(plan["pages"][0]["blockIds"], Json::array({"b1", "b2", "b3"}));
  EXPECT_EQ(plan["pages"][0]["assetIds"], Json::array({"i1"}));
}

TEST(RichpostPagePlan, FragmentsOnTwoPagesAndNoOverflowForThem) {
  auto fragment_page = [](const char* text, bool from, bool to) {
    return Json{{"zones",
                 {{"body",
                   {{"fragments",
                     {{{"sourceBlockId", " b2 "},
                       {"text", text},
                       {"continuedFromPrevious", from},
                       {"continuesToNext", to},
                       {"level", 300}}}}}}}},
                {"styleOverrides", {{"--rb-accent", " red "}, {"color", "blue"}, {"--rb-x!", "1"}}}};
  };
  Json pages = Json::array(
      {page_with({{"blockIds", {"b1", "b3"}}}), fragment_page(" tw", false, true), fragment_page("o ", true, false)});
  Json plan = build(pages);
  ASSERT_EQ(plan["pageCount"], 3) << plan.dump();
  const Json& second = plan["pages"][1];
  EXPECT_EQ(second["blockIds"], Json::array({"b2"}));
  const Json& fragment = second["zones"]["body"]["fragments"][0];
  EXPECT_EQ(fragment["text"], "tw");
  EXPECT_EQ(fragment["kind"], "paragraph");
  EXPECT_TRUE(fragment["level"].is_null());
  EXPECT_EQ(fragment["continuesToNext"], true);
  EXPECT_EQ(plan["pages"][2]["zones"]["body"]["fragments"][0]["text"], "o");
  EXPECT_EQ(second["styleOverrides"], Json({{"--rb-accent", "red"}}));
}

TEST(RichpostPagePlan, EmptyPagesDroppedAndOverflowAppended) {
  Json pages = Json::array({Json{{"blockIds", {"br", "nope"}}, {"assetIds", {"zz"}}, {"id", "page-009"}},
                            Json{{"blockIds", {"b2"}}, {"assetIds", {"i1"}}}, "not a page"});
  Json plan = build(pages);
  ASSERT_GE(plan["pageCount"].get<int>(), 2) << plan.dump();
  EXPECT_EQ(plan["pages"][0]["id"], "page-001");
  EXPECT_EQ(plan["pages"][0]["blockIds"], Json::array({"b2"}));
  std::vector<std::string> overflow_blocks, overflow_assets;
  for (size_t i = 1; i < plan["pages"].size(); ++i) {
    const Json& p = plan["pages"][i];
    EXPECT_EQ(p["id"], (i + 1 < 10 ? "page-00" : "page-0") + std::to_string(i + 1));
    for (const Json& id : p["blockIds"]) overflow_blocks.push_back(id);
    for (const Json& id : p["assetIds"]) overflow_assets.push_back(id);
  }
  EXPECT_EQ(overflow_blocks, (std::vector<std::string>{"b1", "b3"}));
  EXPECT_EQ(overflow_assets, (std::vector<std::string>{"i2"}));  // never the cover, never i1 again
}

TEST(RichpostPagePlan, NothingUsableFallsBackToPagination) {
  Json plan = build(Json::array(), {});
  EXPECT_EQ(plan["source"], "ui-corrected");
  ASSERT_EQ(plan["pageCount"], 1);
  EXPECT_EQ(plan["pages"][0]["assetIds"], Json::array({"c"}));
}

TEST(RichpostPagePlan, ThousandPages) {
  std::vector<PageBlock> blocks;
  Json pages = Json::array();
  for (int i = 0; i < 1000; ++i) {
    blocks.push_back(block("b" + std::to_string(i), "paragraph", "x"));
    pages.push_back(Json{{"blockIds", {"b" + std::to_string(i)}}});
  }
  Json plan = build(pages, blocks);
  ASSERT_EQ(plan["pageCount"], 1000);
  EXPECT_EQ(plan["pages"][999]["id"], "page-1000");
}

}  // namespace
}  // namespace zarvo
