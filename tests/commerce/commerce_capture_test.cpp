// Product captures through the brand workspace routes: reading the body,
// identity of what a capture makes, reviews kept and replaced, the capture
// documents, and the routes' answers.
#include <gtest/gtest.h>

#include <filesystem>

#include "app_state/workspace.h"
#include "commerce/brand_capture_status.h"
#include "commerce/brand_saves.h"
#include "commerce/brand_workspace_http.h"
#include "commerce/capture_documents.h"
#include "commerce/capture_input_records.h"
#include "commerce/commerce_database.h"
#include "commerce/product_bundles.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace fs = std::filesystem;

namespace zarvo {
namespace {

TEST(CaptureInputs, BodiesReadAsTheirRecords) {
  struct Case {
    const char* body;
    std::string error;
  } cases[] = {
      {"{}", "missing field `product` at line 1 column 2"},
      {R"({"product":{}})", "missing field `name` at line 1 column 13"},
      {R"({"product":null})", "invalid type: null, expected struct ProductCaptureInput at line 1 column 15"},
      {R"({"product":{"name":"a"},"product":{"name":"b"}})", "duplicate field `product` at line 1 column 33"},
      {R"({"product":{"name":"a"},"listing":{"ratingValue":4.8}})",
       "invalid type: floating point `4.8`, expected a string at line 1 column 52"},
      {R"({"product":{"name":"a"},"reviewCapture":{"pagesCaptured":"3"}})",
       "invalid type: string \"3\", expected i64 at line 1 column 60"},
      {R"({"product":{"name":"a"},"reviews":[null]})",
       "invalid type: null, expected struct ProductReviewCaptureInput at line 1 column 39"},
      {R"({"product":{"name":"a"},"source":["u",1,2,3,4,5,6,7]})",
       "invalid type: integer `1`, expected a string at line 1 column 39"},
      {R"({"product":{"name":"a"},"document":{"categoryPath":["x",null]}})",
       "invalid type: null, expected a string at line 1 column 60"},
  };
  for (const auto& c : cases) {
    auto read = read_product_capture_request(c.body);
    ASSERT_FALSE(read.ok()) << c.body;
    EXPECT_EQ(read.error(), c.error) << c.body;
  }
  auto only = read_product_capture_request(
      R"({"product":{"name":" A "},"detail_page":{},"snapshot":{},"reviews":[],"source":["u"]})");
  ASSERT_TRUE(only.ok()) << only.error();
  EXPECT_EQ(only->product.name, " A ");
  EXPECT_FALSE(only->detail_page);
  EXPECT_TRUE(only->snapshot);
  EXPECT_TRUE(only->reviews && only->reviews->empty());
  EXPECT_EQ(only->source->source_url, "u");
  EXPECT_FALSE(read_product_capture_request(R"({"product":{"name":"a"},"snapshot":null})")->snapshot);
  EXPECT_EQ(read_product_capture_request(R"({"product":{"name":"a"},"reviewCapture":{"pagesCaptured":-1}})")
                ->review_capture->pages_captured,
            -1);
}

class Capture : public ::testing::Test {
 protected:
  void SetUp() override {
    state = testing::make_test_app_state(env, Json::object());
    root = workspace_root(*state).value();
  }
  DaemonRouteReply post(const std::string& path, const Json& body) {
    auto reply = serve_brand_workspace_http(*state, "POST", path, body.dump());
    EXPECT_TRUE(reply.ok()) << (reply.ok() ? "" : reply.error());
    return reply.ok() ? *reply : DaemonRouteReply{};
  }
  testing::TempEnv env;
  std::unique_ptr<AppState> state;
  fs::path root;
};

TEST_F(Capture, ACaptureStoresListingReviewsSummaryAndSnapshot) {
  Json body = {
      {"source",
       {{"sourceUrl", " https://shop.example/item/1 "}, {"sourceDomain", "shop.example"}, {"title", "店铺标题"}}},
      {"product", {{"name", "保温杯"}}},
      {"detailPage", Json::object()},
      {"listing", {{"ratingValue", " 4.8 "}, {"soldCount", "1,2k"}}},
      {"reviews", Json::array({{{"platformReviewId", "r1"}, {"commentText", "好"}, {"rating", "5"}},
                               {{"platformReviewId", "r1"}, {"commentText", "很好"}},
                               {{"authorName", "小王"}}})},
      {"reviewCapture", {{"status", "done"}, {"pagesCaptured", 3}}},
      {"document",
       {{"markdown", "  "},
        {"text", " 正文 "},
        {"categoryPath", {" 杯具 ", " ", "保温杯"}},
        {"specs", {{"b", 1}, {"a", 2}}}}},
      {"snapshot", {{"page", 1}}}};
  DaemonRouteReply reply = post("/brand-workspace/product-captures/", body);
  ASSERT_EQ(reply.status, 200) << reply.body.dump();
  EXPECT_EQ(
      reply.body["capture"],
      Json::parse(
          R"({"hasSnapshot":true,"reviewCaptureStatus":"done","reviewCount":3,"reviewPages":3,"reviewStopReason":""})"));
  const Json& bundle = reply.body["brand"]["products"][0];
  std::string product_id = bundle["product"]["id"];
  EXPECT_EQ(product_id, stable_record_id("product", "https://shop.example/item/1"));
  ASSERT_EQ(bundle["detailPages"].size(), 1u);
  EXPECT_EQ(bundle["detailPages"][0]["platform"], "shop.example");
  EXPECT_EQ(bundle["detailPages"][0]["title"], "店铺标题");
  ASSERT_EQ(bundle["listings"].size(), 1u);
  const Json& listing = bundle["listings"][0];
  EXPECT_EQ(listing["ratingValue"], "4.8");
  EXPECT_EQ(listing["soldCount"], "1,2k");
  EXPECT_EQ(listing["reviewPagesCaptured"], 3);
  EXPECT_EQ(listing["reviewCountCaptured"], 0);
  EXPECT_EQ(listing["title"], "店铺标题");
  std::string listing_id = listing["id"];
  ASSERT_EQ(bundle["reviews"][listing_id].size(), 2u);  // the two r1 are one review
  ASSERT_EQ(bundle["captureDocuments"].size(), 1u);
  const Json& doc = bundle["captureDocuments"][0];
  std::string summary = testing::read_file(doc["summaryPath"].get<std::string>());
  EXPECT_NE(summary.find("来源：https://shop.example/item/1\n\n"), std::string::npos) << summary;
  EXPECT_NE(summary.find("## 分类\n\n- 杯具\n- 保温杯\n"), std::string::npos) << summary;
  EXPECT_NE(summary.find("## 规格与详情\n\n正文\n"), std::string::npos) << summary;
  EXPECT_NE(summary.find("```json\n{\n  \"a\": 2,\n  \"b\": 1\n}\n```\n"), std::string::npos) << summary;
  std::string snapshot_path = doc["snapshotPath"];
  std::string snapshot = testing::read_file(snapshot_path);
  EXPECT_EQ(doc["snapshotHash"], commerce::short_sha256_hex(snapshot));
  EXPECT_TRUE(snapshot_path.ends_with("-" + doc["snapshotHash"].get<std::string>() + ".json"));
  EXPECT_TRUE(fs::path(snapshot_path).string().starts_with((root / "assets/commerce/captures/products").string()));

  // The same page again with one review: the other goes, the document keeps
  // its snapshot and creation time.
  Json again = {{"source", body["source"]},
                {"product", {{"name", "改名了"}}},
                {"reviews", Json::array({{{"authorName", "小王"}}})},
                {"document", {{"text", "新"}}}};
  DaemonRouteReply second = post("brand-workspace/product-captures", again);
  const Json& bundle2 = second.body["brand"]["products"][0];
  EXPECT_EQ(bundle2["product"]["id"], product_id);
  EXPECT_EQ(bundle2["reviews"][listing_id].size(), 1u);
  EXPECT_EQ(bundle2["listings"][0]["ratingValue"], nullptr);
  EXPECT_EQ(bundle2["captureDocuments"][0]["snapshotPath"], snapshot_path);
  EXPECT_EQ(bundle2["captureDocuments"][0]["createdAt"], doc["createdAt"]);
  EXPECT_TRUE(fs::exists(root / "assets/commerce/ai-index/brands.index.md"));
  EXPECT_EQ(brand_workspace_capture_status(*state).value()["statusCode"], "brand_ready");
}

TEST_F(Capture, IdentityWithoutUrlAndRefusals) {
  Json a = {{"product", {{"name", " Tea Cup "}}}, {"reviews", Json::array({{{"commentText", "x"}}})}};
  DaemonRouteReply first = post("brand-workspace/product-captures", a);
  std::string product_id = first.body["brand"]["products"][0]["product"]["id"];
  EXPECT_EQ(product_id, stable_record_id("product", "brand_primary:Tea Cup"));
  std::string listing_id = first.body["brand"]["products"][0]["listings"][0]["id"];
  EXPECT_EQ(listing_id, stable_record_id("listing", product_id + ":web::"));
  DaemonRouteReply second =
      post("brand-workspace/product-captures", {{"product", {{"name", "Tea Cup"}}}, {"reviews", Json::array()}});
  EXPECT_EQ(second.body["brand"]["products"].size(), 1u);
  EXPECT_EQ(second.body["brand"]["products"][0]["listings"][0]["id"], listing_id);
  EXPECT_TRUE(second.body["brand"]["products"][0]["reviews"].empty());

  auto refused =
      serve_brand_workspace_http(*state, "POST", "brand-workspace/product-captures", R"({"product":{"name":"  "}})");
  ASSERT_FALSE(refused.ok());
  EXPECT_EQ(refused.error(), "商品名称不能为空");
  auto empty = serve_brand_workspace_http(*state, "POST", "brand-workspace/brands", "");
  EXPECT_EQ(empty.error(), "EOF while parsing a value at line 1 column 0");
  auto no_product =
      serve_brand_workspace_http(*state, "POST", "brand-workspace/skus", R"({"name":"s","productId":" "})");
  EXPECT_EQ(no_product.error(), "缺少商品 id");
  auto unknown = serve_brand_workspace_http(*state, "GET", "brand-workspace/products/nope", "");
  EXPECT_EQ(unknown.error(), "Query returned no rows");
  for (auto [method, path] : {std::pair{"GET", "brand-workspace/products"}, std::pair{"PUT", "brand-workspace/brands"},
                              std::pair{"post", "brand-workspace/brands"}}) {
    auto reply = serve_brand_workspace_http(*state, method, path, "");
    ASSERT_TRUE(reply.ok());
    EXPECT_EQ(reply->status, 404);
    EXPECT_EQ(reply->body["error"], "Brand workspace route not found");
  }
  auto list = serve_brand_workspace_http(*state, "GET", "brand-workspace/", "");
  EXPECT_EQ(list->body["brands"].size(), 1u);
  auto brand = serve_brand_workspace_http(*state, "GET", "brand-workspace/brands/anything", "");
  EXPECT_EQ(brand->body["brand"]["brand"]["id"], "brand_primary");
}

TEST(CaptureDocuments, LineMakers) {
  EXPECT_EQ(selling_point_line(Json::parse(R"({"name":"保温","说明":"12 小时"})")), "1. **保温**  \n   12 小时");
  EXPECT_EQ(selling_point_line(Json::parse(R"({"body":"b"})")), "- b");
  EXPECT_EQ(selling_point_line(Json::parse(R"({"title":"  ","名称":"N"})")), "- **N**");
  EXPECT_FALSE(selling_point_line(Json(5)));
  EXPECT_FALSE(selling_point_line(Json::object()));
  EXPECT_EQ(render_bullet_lines({}), "");
  EXPECT_EQ(trim_text_list({" a ", " ", "b"}), (std::vector<std::string>{"a", "b"}));
}

}  // namespace
}  // namespace zarvo
