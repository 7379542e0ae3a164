// The brand workspace's answers written from the records: byte for byte the
// text of the trees they were built as before, over every kind of row a
// bundle holds (nulls, free JSON, characters that need escaping, several
// products), through the channels. And the whole answers against
// tests/commerce/golden/brand_answers.txt, written by the bundle reads of one
// product at a time, over rows whose order keys tie.
//
// After an intended change of the answers, rewrite the file and review its diff:
//   ZARVO_REGENERATE_GOLDEN=1 <build>/tests/commerce_tests --gtest_filter='BrandAnswerText.*'
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "commands/dispatch.h"
#include "commerce/brand_saves.h"
#include "commerce/commerce_database.h"
#include "commerce/product_bundles.h"
#include "helpers/sqlite_statement.h"
#include "json/json_prewritten.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

void run(SqliteConnection& db, const std::string& sql, const std::vector<std::string>& values = {}) {
  auto stmt = SqliteStatement::prepare(db, sql);
  ASSERT_TRUE(stmt.ok()) << sql << ": " << stmt.error();
  for (size_t i = 0; i < values.size(); ++i) stmt->bind(static_cast<int>(i + 1), std::string_view(values[i]));
  ASSERT_TRUE(stmt->run().ok()) << sql;
}

void fill(SqliteConnection& db) {
  run(db, "INSERT OR REPLACE INTO brand_records VALUES ('brand_primary', '品牌 \"引号\"', NULL, '1', '2')");
  run(db, "INSERT INTO brand_records VALUES ('brand_other', '别的品牌', '描述\\n第二行', '3', '4')");
  run(db, "INSERT INTO asset_refs VALUES ('b-img', 'brand', 'brand_primary', '/m/b.png', 'image', '5')");
  for (const std::string& brand : {std::string("brand_primary"), std::string("brand_other")}) {
    for (int p = 0; p < 3; ++p) {
      const std::string product = brand + "-p" + std::to_string(p);
      run(db, "INSERT INTO product_records VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?6)",
          {product, brand, "商品\t" + std::to_string(p), p == 1 ? "" : "描述 😀",
           p == 0 ? "{\"tags\":[\"a\",\"b\"],\"n\":1.5,\"deep\":{\"z\":null,\"a\":[1,-2,3e20]}}" : "{}",
           std::to_string(100 + p)});
      run(db, "INSERT INTO asset_refs VALUES (?1, 'product', ?2, '/m/p.png', 'image', '6')",
          {product + "-img", product});
      for (int s = 0; s < 2; ++s) {
        const std::string sku = product + "-sku" + std::to_string(s);
        run(db,
            "INSERT INTO product_skus VALUES (?1, ?2, '红色', '大号', '[\"红\",\"大\"]', ?3, 'CNY', NULL, NULL, '7', '8')",
            {sku, product, s == 0 ? "99" : "0"});
        run(db, "INSERT INTO asset_refs VALUES (?1, 'sku', ?2, '/m/s.png', 'image', '9')", {sku + "-img", sku});
      }
      run(db, "INSERT INTO product_detail_pages VALUES (?1, ?2, 'shopee', 'SG', 'en', NULL, '10', '11')",
          {product + "-page", product});
      run(db, "INSERT INTO asset_refs VALUES (?1, 'product_detail_page', ?2, '/m/d.png', 'image', '12')",
          {product + "-page-img", product + "-page"});
      run(db, "INSERT INTO product_asset_groups VALUES (?1, ?2, 'video', '', '', '', '组', '{\"k\":true}', '13', '14')",
          {product + "-group", product});
      run(db, "INSERT INTO asset_refs VALUES (?1, 'product_asset_group', ?2, '/m/g.mp4', 'video', '15')",
          {product + "-group-img", product + "-group"});
      const std::string listing = product + "-listing";
      run(db,
          "INSERT INTO product_listings (id, product_id, platform, market, locale, source_url, title, current_price, "
          "rating_value, sold_count, review_pages_captured, review_count_captured, metadata_json, created_at, "
          "updated_at) VALUES (?1, ?2, 'shopee', 'SG', 'en', 'https://shop.example/x?a=1&b=\"2\"', '标题', '39', "
          "'4.8', '1k', 2, 7, '{\"raw\":{\"x\":[]}}', '16', '17')",
          {listing, product});
      for (int r = 0; r < 3; ++r) {
        const std::string review = listing + "-r" + std::to_string(r);
        run(db,
            "INSERT INTO product_reviews (id, listing_id, product_id, platform_review_id, rating, author_name, "
            "comment_text, metadata_json, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, '5', NULL, '很好\\u0001用', "
            "'{}', '18', ?5)",
            {review, listing, product, std::to_string(r), std::to_string(20 + r)});
        run(db, "INSERT INTO asset_refs VALUES (?1, 'product_review', ?2, '/m/r.png', 'image', '19')",
            {review + "-img", review});
      }
      run(db, "INSERT INTO product_capture_documents VALUES (?1, ?2, ?3, '/s.md', NULL, 'hash', '21', '22')",
          {product + "-doc", product, listing});
    }
  }
}

// The answers as the channels built them as trees.
Json tree_list_answer(SqliteConnection& db) {
  Json bundles = Json::array();
  std::vector<BrandWorkspaceBrand> brands = query_brand_record(db).value();
  for (auto& brand : brands)
    bundles.push_back(serialize_brand_bundle(list_brand_product_bundles(db, std::move(brand)).value()));
  Json first = bundles.empty() ? Json(nullptr) : bundles.front();
  Json products = bundles.empty() ? Json::array() : first["products"];
  return Json{{"success", true}, {"brand", first}, {"products", products}, {"brands", bundles}};
}

Json tree_get_answer(SqliteConnection& db) {
  auto brand = load_brand_record(db, kPrimaryBrandId).value();
  return Json{{"success", true}, {"brand", serialize_brand_bundle(list_brand_product_bundles(db, brand).value())}};
}

TEST(BrandAnswerText, TheChannelsWriteTheTextsOfTheTreesTheyStandFor) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  for (bool filled : {false, true}) {
    SCOPED_TRACE(filled ? "filled" : "a new workspace");
    {
      auto db = open_brand_workspace(*state);
      ASSERT_TRUE(db.ok()) << db.error();
      if (filled) fill(*db);
    }
    auto db = open_brand_workspace(*state);
    ASSERT_TRUE(db.ok());
    const Json expected_list = tree_list_answer(*db);
    const Json expected_get = tree_get_answer(*db);
    auto list = dispatch_ipc_channel(*state, "brand-workspace:list", Json::object());
    auto got = dispatch_ipc_channel(*state, "brand-workspace:get", Json::object());
    ASSERT_TRUE(list.ok()) << list.error();
    ASSERT_TRUE(got.ok()) << got.error();
    EXPECT_EQ(json_compact_text(*list), json_compact_text(expected_list));
    EXPECT_EQ(json_compact_text(*got), json_compact_text(expected_get));
    EXPECT_EQ(json_with_prewritten_expanded(*list), expected_list);
    EXPECT_EQ(json_with_prewritten_expanded(*got), expected_get);
    // Only the primary brand is listed; its products hold every kind of row.
    if (filled) {
      ASSERT_EQ(expected_list["brands"].size(), 1u);
      EXPECT_EQ(expected_list["products"].size(), 3u);
      EXPECT_EQ(expected_list["products"][0]["reviews"].size(), 1u);
    }
  }
}

// Enough rows that their texts fill many of the blocks they are kept in:
// reviews stored across the products in turns (so rows of one product stand
// apart), others in their order, and one review longer than a first block.
TEST(BrandAnswerText, AnswersOfManyRowsMatchTheTrees) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  {
    auto db = open_brand_workspace(*state);
    ASSERT_TRUE(db.ok()) << db.error();
    run(*db, "BEGIN");
    run(*db, "INSERT OR REPLACE INTO brand_records VALUES ('brand_primary', '品牌', NULL, '1', '2')");
    constexpr int kProducts = 40;
    const std::string comment(300, 'c');
    for (int p = 0; p < kProducts; ++p) {
      const std::string product = "p" + std::to_string(p);
      run(*db, "INSERT INTO product_records VALUES (?1, 'brand_primary', ?2, NULL, '{}', '1', ?3)",
          {product, "商品 " + std::to_string(p), std::to_string(100 + p % 7)});
      run(*db,
          "INSERT INTO product_listings (id, product_id, platform, market, locale, source_url, metadata_json, "
          "created_at, updated_at) VALUES (?1, ?2, 'shopee', 'SG', 'en', 'u', '{}', '1', '2')",
          {product + "-l", product});
      for (int s = 0; s < 3; ++s) {
        const std::string sku = product + "-s" + std::to_string(s);
        run(*db, "INSERT INTO product_skus VALUES (?1, ?2, '红色', '', '[]', NULL, NULL, NULL, NULL, '3', ?3)",
            {sku, product, std::to_string(s)});
        run(*db, "INSERT INTO asset_refs VALUES (?1, 'sku', ?2, ?3, 'image', '4')", {sku + "-img", sku, comment});
      }
    }
    for (int r = 0; r < 40; ++r)
      for (int p = 0; p < kProducts; ++p) {
        const std::string listing = "p" + std::to_string(p) + "-l";
        run(*db,
            "INSERT INTO product_reviews (id, listing_id, product_id, platform_review_id, comment_text, "
            "metadata_json, created_at, updated_at) VALUES (?1, ?2, ?3, ?4, ?5, '{}', '5', ?6)",
            {listing + "-r" + std::to_string(r), listing, "p" + std::to_string(p), std::to_string(r),
             p == 3 && r == 7 ? std::string(100000, 'x') + "\"\n" : comment + "\t" + std::to_string(r),
             std::to_string(r % 5)});
      }
    run(*db, "COMMIT");
  }
  auto db = open_brand_workspace(*state);
  ASSERT_TRUE(db.ok());
  const Json expected_list = tree_list_answer(*db);
  ASSERT_EQ(expected_list["products"].size(), 40u);
  ASSERT_EQ(expected_list["products"][0]["reviews"].begin()->size(), 40u);
  auto list = dispatch_ipc_channel(*state, "brand-workspace:list", Json::object());
  auto got = dispatch_ipc_channel(*state, "brand-workspace:get", Json::object());
  ASSERT_TRUE(list.ok()) << list.error();
  ASSERT_TRUE(got.ok()) << got.error();
  const std::string text = json_compact_text(*list);
  ASSERT_GT(text.size(), size_t{3} << 20);
  EXPECT_TRUE(text == json_compact_text(expected_list));
  EXPECT_TRUE(json_compact_text(*got) == json_compact_text(tree_get_answer(*db)));
}

// Rows whose order keys tie (products, SKUs, asset groups, images, reviews,
// capture documents inserted against their id order), stored JSON that is
// not in the written form or not JSON, a review whose own product is another
// brand's, an image of no owner, an image stored after those of later
// owners, an owner id that is the JSON writer's member-order key, and a
// product with nothing under it.
void fill_ties(SqliteConnection& db) {
  for (const char* product : {"brand_primary-t9", "brand_primary-t1", "brand_primary-t5"})
    run(db,
        "INSERT INTO product_records VALUES (?1, 'brand_primary', '同名', NULL, '{\"b\":1, \"a\":[true,null]}', '7', '100')",
        {product});
  run(db,
      "INSERT INTO product_records VALUES ('brand_primary-empty', 'brand_primary', '空', '', 'not json', '1', '1')");
  const std::string p = "brand_primary-t1";
  for (const char* sku : {"t1-sku9", "t1-sku2", "t1-sku5"})
    run(db, "INSERT INTO product_skus VALUES (?1, ?2, '同款', '', '[\"a\",1]', NULL, NULL, NULL, NULL, '3', '30')",
        {sku, p});
  run(db, "INSERT INTO product_skus VALUES ('t1-sku0', ?1, '别款', '', 'oops', NULL, NULL, NULL, NULL, '3', '31')",
      {p});
  for (const char* group : {"t1-g9", "t1-g1", "t1-g4"})
    run(db, "INSERT INTO product_asset_groups VALUES (?1, ?2, 'image', 'shopee', 'SG', 'en', ?3, '{}', '4', '40')",
        {group, p, std::string("组 ") + group});
  run(db, "INSERT INTO product_asset_groups VALUES ('t1-g0', ?1, 'image', 'shopee', 'SG', 'en', '', '[]', '4', '41')",
      {p});
  for (const char* ref : {"t1-a9", "t1-a1", "t1-a5"}) {
    run(db, "INSERT INTO asset_refs VALUES (?1, 'product', ?2, '/m/t.png', 'image', '50')", {ref, p});
    run(db, "INSERT INTO asset_refs VALUES (?1, 'sku', 't1-sku2', '/m/s.png', 'image', '50')",
        {ref + std::string("-sku")});
    run(db, "INSERT INTO asset_refs VALUES (?1, 'product_asset_group', 't1-g1', '/m/g.png', 'image', '50')",
        {ref + std::string("-group")});
  }
  run(db, "INSERT INTO asset_refs VALUES ('t1-a0', 'product', ?1, '/m/t0.png', 'cover', '49')", {p});
  run(db, "INSERT INTO asset_refs VALUES ('t1-a7', 'sku', 't1-sku9', '/m/s9.png', 'image', '51')");
  run(db, "INSERT INTO asset_refs VALUES ('nobody-img', 'sku', 'no-such-sku', '/m/x.png', 'image', '50')");
  for (const char* listing : {"t1-l2", "t1-l1"})
    run(db,
        "INSERT INTO product_listings (id, product_id, platform, market, locale, source_url, metadata_json, "
        "created_at, updated_at) VALUES (?1, ?2, 'lazada', 'MY', 'ms', ?1, '{\"z\":{\"y\":2,\"x\":1}}', '5', '60')",
        {listing, p});
  run(db, "INSERT INTO asset_refs VALUES ('t1-l1-img', 'product_listing', 't1-l1', '/m/l.png', 'image', '61')");
  for (const char* review : {"t1-l1-r9", "t1-l1-r1", "t1-l1-r5"})
    run(db,
        "INSERT INTO product_reviews (id, listing_id, product_id, platform_review_id, metadata_json, created_at, "
        "updated_at) VALUES (?1, 't1-l1', ?2, ?1, '{}', '6', '70')",
        {review, p});
  run(db,
      "INSERT INTO product_reviews (id, listing_id, product_id, platform_review_id, metadata_json, created_at, "
      "updated_at) VALUES ('t1-l2-r0', 't1-l2', 'brand_other-p0', 'x', 'bad', '6', '71')");
  for (const char* ref : {"t1-r-img2", "t1-r-img1"})
    run(db, "INSERT INTO asset_refs VALUES (?1, 'product_review', 't1-l1-r5', '/m/r.png', 'image', '72')", {ref});
  run(db, "INSERT INTO asset_refs VALUES ('t1-r-img0', 'product_review', 't1-l2-r0', '/m/r.png', 'image', '72')");
  for (const char* doc : {"t1-doc9", "t1-doc1"})
    run(db, "INSERT INTO product_capture_documents VALUES (?1, ?2, NULL, NULL, NULL, NULL, '8', '80')", {doc, p});
  for (const char* page : {"lazada", "amazon"})
    run(db, "INSERT INTO product_detail_pages VALUES (?1, ?2, ?3, '', '', '页', '9', '90')",
        {std::string("t1-page-") + page, p, page});
  run(db,
      "INSERT INTO asset_refs VALUES ('t1-page-img', 'product_detail_page', 't1-page-amazon', '/m/d.png', 'image', '91')");
  run(db, "INSERT INTO asset_refs VALUES ('t1-a8', 'sku', 't1-sku0', '/m/s0.png', 'image', '51')");
  // A SKU whose id is the JSON writer's member-order key, with an image.
  run(db,
      "INSERT INTO product_skus VALUES (char(0) || 'member-order', 'brand_primary-t5', '怪', '', '[]', NULL, NULL, "
      "NULL, NULL, '3', '30')");
  run(db, "INSERT INTO asset_refs VALUES ('t5-odd', 'sku', char(0) || 'member-order', '/m/o.png', 'image', '52')");
}

const std::filesystem::path kGoldenPath =
    std::filesystem::path(ZARVO_SOURCE_DIR) / "tests" / "commerce" / "golden" / "brand_answers.txt";

TEST(BrandAnswerText, TheAnswersMatchTheGoldenFile) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  {
    auto db = open_brand_workspace(*state);
    ASSERT_TRUE(db.ok()) << db.error();
    fill(*db);
    fill_ties(*db);
  }
  // One line per answer: the two channels, the bundle as its records write
  // it, and each product's bundle as a save answers it.
  std::vector<std::string> lines;
  for (const char* channel : {"brand-workspace:list", "brand-workspace:get"}) {
    auto answer = dispatch_ipc_channel(*state, channel, Json::object());
    ASSERT_TRUE(answer.ok()) << answer.error();
    lines.push_back(json_compact_text(*answer));
  }
  auto db = open_brand_workspace(*state);
  ASSERT_TRUE(db.ok());
  auto brand = load_brand_record(*db, kPrimaryBrandId);
  ASSERT_TRUE(brand.ok());
  auto bundle = list_brand_product_bundles(*db, *brand);
  ASSERT_TRUE(bundle.ok()) << bundle.error();
  ASSERT_EQ(bundle->products.size(), 7u);
  lines.push_back(json_compact_text(serialize_brand_bundle(*bundle)));
  for (const auto& product : bundle->products) {
    auto one = load_product_bundle(*db, product.product.id);
    ASSERT_TRUE(one.ok()) << one.error();
    lines.push_back(json_compact_text(serialize_product_bundle(*one)));
  }
  EXPECT_EQ(load_product_bundle(*db, "no-such-product").error(), std::string(kNoRowsText));

  const char* flag = std::getenv("ZARVO_REGENERATE_GOLDEN");
  if (flag && std::string_view(flag) == "1") {
    std::filesystem::create_directories(kGoldenPath.parent_path());
    std::ofstream out(kGoldenPath, std::ios::binary | std::ios::trunc);
    for (const std::string& line : lines) out << line << "\n";
    ASSERT_TRUE(out.good()) << kGoldenPath;
    GTEST_SKIP() << "rewrote " << kGoldenPath;
  }
  std::ifstream in(kGoldenPath, std::ios::binary);
  ASSERT_TRUE(in) << "missing " << kGoldenPath << "; run with ZARVO_REGENERATE_GOLDEN=1";
  std::vector<std::string> expected;
  for (std::string line; std::getline(in, line);) expected.push_back(line);
  ASSERT_EQ(lines.size(), expected.size());
  for (size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i], expected[i]) << "line " << i + 1;
}

}  // namespace
}  // namespace zarvo
