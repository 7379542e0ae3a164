// A browser capture through the running program's assistant daemon: the
// product-captures route with the daemon's token stores the listing, the
// reviews, the summary and the snapshot, and the knowledge API's description
// then tells the plug-in the brand is ready.
#include <gtest/gtest.h>

#include <filesystem>

#include "json/json_write.h"
#include "support/daemon_program.h"
#include "support/headless_session.h"
#include "support/raw_http_client.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

using testing::http_request;
using testing::raw_request;

TEST(BrandCaptureDaemon, ACaptureIsStoredAndTheBrandIsReady) {
  testing::DaemonProgram program(ZARVO_PROGRAM);
  int port = program.port;
  ASSERT_GT(port, 0);
  std::string token = program.token();
  std::map<std::string, std::string> auth{{"Authorization", "Bearer " + token}};

  auto before = raw_request(port, http_request("GET", "/api/knowledge", "", auth));
  ASSERT_EQ(before.status, 200) << before.body;
  EXPECT_EQ(before.json()["brandWorkspaceStatus"]["statusCode"], "brand_missing") << before.body;

  Json capture = {{"source", {{"sourceUrl", "https://shop.example/item/9"}, {"platform", "shopee"}}},
                  {"product", {{"name", "云朵杯"}}},
                  {"listing", {{"title", "云朵杯 旗舰款"}, {"currentPrice", "¥39"}}},
                  {"reviews",
                   Json::array({{{"platformReviewId", "a"}, {"commentText", "好看"}}, {{"authorName", "阿明"}}})},
                  {"document", {{"text", "杯子的详情"}}},
                  {"snapshot", {{"html", "<div/>"}}}};
  EXPECT_EQ(
      raw_request(port, http_request("POST", "/api/knowledge/brand-workspace/product-captures", capture.dump())).status,
      401);
  auto stored =
      raw_request(port, http_request("POST", "/api/knowledge/brand-workspace/product-captures", capture.dump(), auth));
  ASSERT_EQ(stored.status, 200) << stored.body;
  Json body = stored.json();
  EXPECT_EQ(body["capture"]["reviewCount"], 2);
  EXPECT_EQ(body["capture"]["hasSnapshot"], true);
  const Json& product = body["brand"]["products"][0];
  ASSERT_EQ(product["listings"].size(), 1u);
  std::string listing = product["listings"][0]["id"];
  EXPECT_EQ(product["reviews"][listing].size(), 2u);
  ASSERT_EQ(product["captureDocuments"].size(), 1u);
  EXPECT_TRUE(std::filesystem::exists(product["captureDocuments"][0]["summaryPath"].get<std::string>()));
  EXPECT_TRUE(std::filesystem::exists(product["captureDocuments"][0]["snapshotPath"].get<std::string>()));

  auto refused = raw_request(port, http_request("POST", "/api/knowledge/brand-workspace/product-captures", "{}", auth));
  EXPECT_EQ(refused.status, 400);
  EXPECT_EQ(refused.json()["error"], "missing field `product` at line 1 column 2");
  auto missing = raw_request(port, http_request("GET", "/api/knowledge/brand-workspace/nothing", "", auth));
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.json()["path"], "brand-workspace/nothing");

  auto after = raw_request(port, http_request("GET", "/api/knowledge", "", auth));
  EXPECT_EQ(after.json()["brandWorkspaceStatus"]["statusCode"], "brand_ready") << after.body;
  EXPECT_EQ(after.json()["brandWorkspaceStatus"]["counts"]["products"], 1);
  EXPECT_EQ(program.zarvo.finish(), 0);
}

}  // namespace
}  // namespace zarvo
