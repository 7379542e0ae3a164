// The brand workspace through `zarvo --headless`: a fresh home's list makes
// the database with the unnamed brand, a product with two SKUs and an
// inline picture is saved and its AI index written, refusals come back word
// for word.
#include <gtest/gtest.h>

#include <filesystem>

#include "helpers/sqlite_statement.h"
#include "support/headless_child.h"
#include "support/temp_env.h"
#include "support/test_pictures.h"

namespace fs = std::filesystem;

namespace zarvo {
namespace {

int64_t count_rows(const fs::path& db, const char* sql) {
  auto raw = open_database_file(db, {.read_only = true});
  EXPECT_TRUE(raw.ok()) << (raw.ok() ? "" : raw.error());
  if (!raw.ok()) return -1;
  SqliteStatement stmt(*raw, sql);
  EXPECT_TRUE(stmt.prepared().ok());
  auto row = stmt.step();
  return row.ok() && *row ? stmt.lenient_integer(0) : -1;
}

TEST(BrandWorkspaceHeadless, ListSavesAndRefusals) {
  testing::TempEnv env;
  fs::path root = env.home() / ".zarvo" / "spaces" / "default";
  testing::HeadlessChild child = testing::start_headless(ZARVO_PROGRAM);
  int id = 1;
  auto ask = [&](const char* channel, const Json& payload) {
    return testing::ask_channel(child, id++, channel, payload).reply;
  };

  Json list = ask("brand-workspace:list", Json::object());
  EXPECT_EQ(list["value"]["brand"]["brand"]["name"], "未命名品牌") << list.dump();
  EXPECT_EQ(list["value"]["products"], Json::array()) << list.dump();
  fs::path db = root / "assets/commerce/commerce.sqlite";
  ASSERT_TRUE(fs::exists(db));
  EXPECT_EQ(count_rows(db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'table'"), 10);
  EXPECT_EQ(count_rows(db, "SELECT COUNT(*) FROM sqlite_master WHERE type = 'index' AND name LIKE 'idx_%'"), 9);

  Json product =
      ask("brand-workspace:product:upsert",
          Json{{"name", "杯"},
               {"images", Json::array({Json{{"dataUrl", testing::data_url("image/png", testing::png_bytes(3, 2))}}})},
               {"skus", Json::array({Json{{"name", "A"}, {"price", "9.9"}}, Json{{"name", "B"}}})}});
  ASSERT_EQ(product["value"]["product"]["skus"].size(), 2u) << product.dump();
  std::string image = product["value"]["product"]["assets"][0]["path"];
  EXPECT_TRUE(fs::exists(image));
  EXPECT_TRUE(fs::exists(root / "assets/commerce/ai-index/brands.index.md"));

  Json refused = ask("brand-workspace:sku:upsert", Json{{"name", "C"}, {"price", 99}});
  EXPECT_NE(refused.dump().find("invalid type: integer `99`, expected a string"), std::string::npos) << refused.dump();
  Json no_product = ask("brand-workspace:sku:upsert", Json{{"name", "C"}});
  EXPECT_NE(no_product.dump().find("缺少商品 id"), std::string::npos) << no_product.dump();
  EXPECT_EQ(count_rows(db, "SELECT COUNT(*) FROM product_skus"), 2);
  (void)testing::finish_headless(child);
}

}  // namespace
}  // namespace zarvo
