// Writing a page plan into a real package folder: the plan, tokens, masters,
// one file a page with stale ones removed, "layout.html" and "updatedAt"; a
// "pages" that is a link fails the write before any page is written.
#include <gtest/gtest.h>

#include "manuscripts/richpost_pages/richpost_plan_write.h"
#include "support/page_block_fixture.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

using testing::TempEnv;
using testing::page_block;
using testing::read_file;
using testing::write_file;

const std::vector<PageBlock> kBlocks = {page_block("h1_001", "heading", "Title"),
                                        page_block("p_001", "paragraph", "one"), page_block("br_001", "page-break", ""),
                                        page_block("p_002", "paragraph", "two")};

TEST(RichpostPlanWrite, WritesPlanPagesLayoutAndManifest) {
  TempEnv env;
  const auto pkg = env.root() / "content" / "manuscripts" / "post.zpost";
  write_file(pkg / "manifest.json", R"({"title": "Post", "updatedAt": 1})");
  write_file(pkg / "pages" / "page-007.html", "old");
  write_file(pkg / "pages" / "notes.txt", "old");
  std::filesystem::create_directories(pkg / "pages" / "keep-dir");
  write_file(env.root() / "elsewhere.html", "kept");
  std::filesystem::create_symlink(env.root() / "elsewhere.html", pkg / "pages" / "linked.html");
  Json proposal = {{"pages", Json::array({Json{{"blockIds", {"h1_001", "p_001"}}, {"master", "cover"}}})}};
  auto state = write_richpost_page_plan(pkg, "Post", kBlocks, std::nullopt, {}, proposal, "ui-corrected");
  ASSERT_TRUE(state) << state.error();

  Json plan = Json::parse(read_file(pkg / "richpost-page-plan.json"));
  EXPECT_EQ(plan["source"], "ui-corrected");
  ASSERT_EQ(plan["pageCount"], 2) << plan.dump();  // the unplaced p_002 goes to an overflow page
  EXPECT_EQ(plan["pages"][1]["blockIds"], Json::array({"p_002"}));
  EXPECT_TRUE(std::filesystem::is_regular_file(pkg / "pages" / "page-001.html"));
  EXPECT_TRUE(std::filesystem::is_regular_file(pkg / "pages" / "page-002.html"));
  EXPECT_FALSE(std::filesystem::exists(pkg / "pages" / "page-007.html"));
  EXPECT_FALSE(std::filesystem::exists(pkg / "pages" / "notes.txt"));
  EXPECT_TRUE(std::filesystem::is_directory(pkg / "pages" / "keep-dir"));
  EXPECT_TRUE(std::filesystem::is_symlink(pkg / "pages" / "linked.html"));
  EXPECT_EQ(read_file(env.root() / "elsewhere.html"), "kept");
  const std::string first = read_file(pkg / "pages" / "page-001.html");
  EXPECT_NE(first.find("data-master=\"cover\""), std::string::npos);
  EXPECT_NE(first.find("<h2>Title</h2>"), std::string::npos);
  EXPECT_NE(read_file(pkg / "layout.html").find("./pages/page-002.html?v="), std::string::npos);
  EXPECT_TRUE(std::filesystem::is_regular_file(pkg / "layout.tokens.json"));
  for (const char* role : {"cover", "body", "ending"}) {
    EXPECT_TRUE(std::filesystem::is_regular_file(pkg / "masters" / (std::string(role) + ".master.html"))) << role;
  }
  Json manifest = Json::parse(read_file(pkg / "manifest.json"));
  EXPECT_EQ(manifest["title"], "Post");
  EXPECT_GT(manifest["updatedAt"].get<int64_t>(), 1);
}

TEST(RichpostPlanWrite, BrokenManifestLeftAlone) {
  TempEnv env;
  const auto pkg = env.root() / "content" / "manuscripts" / "post.zpost";
  write_file(pkg / "manifest.json", "{broken");
  auto state = write_richpost_page_plan(pkg, "Post", kBlocks, std::nullopt, {}, Json(), "system-sync");
  (void)state;
  EXPECT_EQ(read_file(pkg / "manifest.json"), "{broken");
  EXPECT_TRUE(std::filesystem::is_regular_file(pkg / "pages" / "page-001.html"));
}

TEST(RichpostPlanWrite, PagesLinkFailsTheWrite) {
  TempEnv env;
  const auto pkg = env.root() / "content" / "manuscripts" / "post.zpost";
  const auto outside = env.root() / "outside";
  write_file(pkg / "manifest.json", "{}");
  write_file(outside / "victim.html", "keep");
  std::filesystem::create_directory_symlink(outside, pkg / "pages");
  auto state = write_richpost_page_plan(pkg, "Post", kBlocks, std::nullopt, {}, Json(), "system-sync");
  ASSERT_FALSE(state);
  EXPECT_NE(state.error().find("pages」是一个链接"), std::string::npos) << state.error();
  EXPECT_EQ(read_file(outside / "victim.html"), "keep");
  EXPECT_FALSE(std::filesystem::exists(outside / "page-001.html"));
}

}  // namespace
}  // namespace zarvo
