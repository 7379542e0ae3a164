// The 品牌 view in the real window under Xvfb: a refused brand save shows
// its text, the brand is named, a product with a picture and a SKU is saved
// and shown, a product without a name is refused with its form kept, and a
// draft with a screenshot is analysed by the scripted model, its streamed
// reply shown whole, and confirmed once; the form starts from the draft
// and a creator's drawn character sheet is shown.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "commerce/brand_saves.h"
#include "commerce/capture_input_records.h"
#include "commerce/product_capture.h"
#include "media_runtime/fake_image_endpoint.h"
#include "support/fake_provider.h"
#include "support/stored_home_state.h"
#include "support/temp_env.h"
#include "support/window_harness.h"

namespace zarvo {
namespace {

TEST(BrandWorkspaceWindow, SavesTheBrandAndAProductWithItsSku) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  // The analysis's official model is the scripted one on 127.0.0.1; its
  // reply streams slowly, in pieces, so the running task is seen and the
  // view is shown its first pieces before it has looked the task up.
  testing::FakeProvider provider;
  const std::vector<std::string> pieces = {R"({"brandName":)", R"("云朵茶",)", R"("positioning":"高山云雾茶",)",
                                           R"("sellingPoints":["清香"],)", R"("confidence":"high"})"};
  std::vector<std::string> events;
  std::string whole;
  for (const auto& piece : pieces) {
    events.push_back(testing::openai_delta_event({{"content", piece}}));
    whole += piece;
  }
  events.push_back(testing::openai_delta_event(Json::object(), "stop"));
  events.push_back(testing::openai_done_event());
  testing::FakeReply reply = testing::FakeReply::sse(events);
  reply.chunk_delay = std::chrono::milliseconds(250);
  provider.script({reply});
  provider.answer_only("/zarvo/v1/chat/completions");
  // The creator's character sheet is drawn by a scripted image endpoint.
  testing::FakeImageEndpoint images;
  testing::change_stored_home(env, [&](AppState& state) {
    ASSERT_TRUE(change_store(state, [&](AppStore& store) {
      Json& settings = store_settings(store);
      Json source{{"id", "zarvo_official_auto"}, {"name", "Official"}, {"baseURL", ""}, {"model", "official-chat"}};
      Json image_source{{"id", "official-images"}, {"presetId", "zarvo-official"}, {"name", "Official images"},
                        {"baseURL", images.base_url() + "/zarvo/v1"}};
      settings["ai_sources_json"] = Json::array({source, image_source}).dump();
      settings["ai_model_routes_json"] = Json{{"image", {{"sourceId", "official-images"}, {"model", "gpt-image-1"}}}}.dump();
      settings["image_api_key"] = "sk-image";
      settings["default_ai_source_id"] = "zarvo_official_auto";
      settings["zarvo_official_base_url"] = provider.origin();
      settings["zarvo_auth_session_json"] = Json{{"accessToken", "at"}, {"apiKey", "sk-gen"}}.dump();
      return true;
    }).ok());
  });
  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=brand-workspace");
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  const std::string& line = run.line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the brand view is not checked";
  EXPECT_EQ(result["step"], "done") << line;
  EXPECT_EQ(result["statusBefore"], "brand_uninitialized") << line;
  EXPECT_EQ(result["brandRefusal"], "保存失败：品牌名称不能为空") << line;
  EXPECT_EQ(result["brandNotice"], "品牌已保存") << line;
  EXPECT_EQ(result["statusAfter"], "brand_ready") << line;
  EXPECT_EQ(result["productNotice"], "商品已保存") << line;
  EXPECT_EQ(result["productListed"], Json::array({"保温杯"})) << line;
  EXPECT_EQ(result["skuShown"], "红色大号（红色 / 大号） · CNY ¥99.00") << line;
  EXPECT_EQ(result["thumbLoaded"], true) << line;
  EXPECT_EQ(result["thumbUrl"], true) << line;
  EXPECT_EQ(result["productRefusal"], "保存失败：商品名称不能为空") << line;
  EXPECT_EQ(result["kept"], "没有名字的商品") << line;
  EXPECT_EQ(result["draftNotice"], "草稿已保存") << line;
  EXPECT_EQ(result["draftStatus"], "draft_received") << line;
  EXPECT_EQ(result["formStart"], Json::array({"云朵茶铺", "云朵旗舰店"})) << line;
  EXPECT_EQ(result["resaved"], Json::array({"当前草稿：云朵茶铺", "状态 已收到草稿 · 店铺 云朵二店"})) << line;
  EXPECT_EQ(result["resavedShot"], true) << line;
  EXPECT_EQ(result["confirmHint"], "确认后会按草稿新建一个品牌空间，并切换到这个新空间。") << line;
  EXPECT_EQ(result["sawRunning"], true) << line;
  EXPECT_EQ(result["sawStream"], true) << line;
  // The reply is shown whole from its first piece on, during the stream and after.
  EXPECT_EQ(result["streamStart"], R"({"brandName":)") << line;
  EXPECT_EQ(result["streamShown"], whole) << line;
  EXPECT_EQ(result["analysisNotice"], "分析完成") << line;
  EXPECT_EQ(result["analysedStatus"], "analysis_ready") << line;
  EXPECT_EQ(result["analysedBrand"], "云朵茶") << line;
  EXPECT_EQ(result["profileHeading"], "BrandProfile.md") << line;
  EXPECT_EQ(result["confirmNotice"], "已创建品牌空间：云朵茶，已切换到该空间") << line;
  EXPECT_EQ(result["confirmedButton"], (Json{{"disabled", true}})) << line;
  EXPECT_EQ(result["confirmedHint"], "已创建品牌空间“云朵茶”，并已切换到该空间。") << line;
  EXPECT_EQ(result["creatorRefusal"], "保存失败：达人设定图不能为空") << line;
  EXPECT_EQ(result["personaName"], "Maya") << line;
  EXPECT_EQ(result["sheetNotice"], "设定图已生成") << line;
  EXPECT_EQ(result["sheetChosen"], "已生成的设定图") << line;
  EXPECT_EQ(result["sheetShown"], true) << line;
  EXPECT_EQ(result["creatorListed"], "Maya") << line;
  EXPECT_EQ(result["creatorSheet"], true) << line;
  EXPECT_EQ(result["creatorDeleted"], true) << line;
  // The model saw the screenshot as an image.
  bool image_sent = false;
  for (const auto& request : provider.requests()) image_sent |= request.body.find("image_url") != std::string::npos;
  EXPECT_TRUE(image_sent);
}

TEST(BrandWorkspaceWindow, ACaptureShowsItsListingReviewsAndSummary) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  testing::change_stored_home(env, [&](AppState& state) {
    auto db = open_brand_workspace(state);
    ASSERT_TRUE(db.ok()) << db.error();
    Json reviews = Json::array();
    for (int i = 0; i < 7; ++i) reviews.push_back({{"platformReviewId", std::to_string(i)}, {"commentText", "评论 " + std::to_string(i)}});
    Json capture = {{"source", {{"sourceUrl", "https://shop.example/item/1"}, {"platform", "shopee"}}},
                    {"product", {{"name", "采集的杯子"}}},
                    {"reviews", reviews},
                    {"document", {{"text", "详情正文"}}}};
    auto request = read_product_capture_request(capture.dump());
    ASSERT_TRUE(request.ok()) << request.error();
    ASSERT_TRUE(save_product_capture(*db, state, std::move(*request)).ok());
  });
  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=brand-captures");
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  const std::string& line = run.line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the brand view is not checked";
  EXPECT_EQ(result["step"], "done") << line;
  EXPECT_EQ(result["products"], Json::array({"采集的杯子"})) << line;
  EXPECT_EQ(result["listing"], "shopee") << line;
  EXPECT_EQ(result["firstPage"], 5) << line;
  EXPECT_EQ(result["pageLabel"], "第 1 / 2 页") << line;
  EXPECT_EQ(result["secondPage"], 2) << line;
  EXPECT_EQ(result["summaryShown"], true) << line;
}

}  // namespace
}  // namespace zarvo
