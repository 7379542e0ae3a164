// The reflow of a post package: content map with kept ids, the two modes,
// title and entry rules, articles only read back, other kinds refused.
#include <gtest/gtest.h>

#include "manuscripts/richpost_pages/richpost_reflow.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

using testing::TempEnv;
using testing::read_file;
using testing::write_file;

std::filesystem::path package(const TempEnv& env, const std::string& name, const std::string& manifest) {
  auto folder = env.root() / "content" / "manuscripts" / name;
  write_file(folder / "manifest.json", manifest);
  return folder;
}

Json json_file(const std::filesystem::path& path) { return Json::parse(read_file(path)); }

TEST(RichpostReflow, PostPackageWritesMapPlanAndPages) {
  TempEnv env;
  auto folder = package(env, "trip.zpost", R"({"packageKind": "post", "title": "  ", "entry": " body.md "})");
  auto state = reflow_package_content(nullptr, folder, "trip.zpost", std::string_view("# Hi\n\none\n\ntwo"));
  ASSERT_TRUE(state) << state.error();
  Json map = json_file(folder / "content-map.json");
  EXPECT_EQ(map["entry"], " body.md ");
  EXPECT_EQ(map["title"], "trip");
  EXPECT_EQ(map["packageKind"], "post");
  ASSERT_EQ(map["blocks"].size(), 3u);
  Json plan = json_file(folder / "richpost-page-plan.json");
  EXPECT_EQ(plan["source"], "markdown-auto-reflow");
  EXPECT_TRUE(std::filesystem::is_regular_file(folder / "pages" / "page-001.html"));
  EXPECT_TRUE(std::filesystem::is_regular_file(folder / "layout.html"));
  for (const Json& page : plan["pages"]) EXPECT_TRUE(page["assetIds"].empty());

  // A paragraph inserted keeps the ids of the others.
  ASSERT_TRUE(reflow_package_content(nullptr, folder, "trip.zpost", std::string_view("# Hi\n\nnew\n\none\n\ntwo")));
  Json again = json_file(folder / "content-map.json");
  ASSERT_EQ(again["blocks"].size(), 4u);
  EXPECT_EQ(again["blocks"][0]["id"], map["blocks"][0]["id"]);
  EXPECT_EQ(again["blocks"][2]["id"], map["blocks"][1]["id"]);
  EXPECT_EQ(again["blocks"][3]["id"], map["blocks"][2]["id"]);
}

TEST(RichpostReflow, PageBreakModeAndStoredEntry) {
  TempEnv env;
  auto folder = package(env, "p.zpost", R"({"packageKind": "post", "title": " Own "})");
  write_file(folder / "content.md", "one\n\n\n\ntwo");
  ASSERT_TRUE(reflow_package_content(nullptr, folder, "p.zpost", std::nullopt));
  Json map = json_file(folder / "content-map.json");
  EXPECT_EQ(map["title"], "Own");
  EXPECT_EQ(map["entry"], "content.md");
  bool has_break = false;
  for (const Json& b : map["blocks"]) has_break |= b["type"] == "page-break";
  EXPECT_TRUE(has_break);
  EXPECT_EQ(json_file(folder / "richpost-page-plan.json")["source"], "markdown-page-break");
  auto untitled = package(env, ".x", R"({"packageKind": "post"})");
  ASSERT_TRUE(reflow_package_content(nullptr, untitled, "", std::string_view("a")));
  EXPECT_EQ(json_file(untitled / "content-map.json")["title"], "Untitled");
}

TEST(RichpostReflow, ArticlesAndOtherKinds) {
  TempEnv env;
  auto article = package(env, "a", R"({"packageKind": "article"})");
  ASSERT_TRUE(reflow_package_content(nullptr, article, "a", std::string_view("text")));
  EXPECT_FALSE(std::filesystem::exists(article / "content-map.json"));
  EXPECT_FALSE(std::filesystem::exists(article / "richpost-page-plan.json"));
  auto video = package(env, "v", R"({"packageKind": "video"})");
  auto refused = reflow_package_content(nullptr, video, "v", std::string_view("text"));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), "未识别的工程类型");
}

}  // namespace
}  // namespace zarvo
