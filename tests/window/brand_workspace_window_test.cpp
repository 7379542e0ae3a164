// The 品牌 view in the real window under Xvfb: a refused brand save shows
// its text, the brand is named, a product with a picture and a SKU is saved
// and shown, a product without a name is refused with its form kept, and a
// draft with a screenshot is analysed by the scripted model, its streamed
// reply shown whole, and confirmed once; the form starts from the draft
// and a creator's drawn character sheet is shown.
// A capture shows its listing, reviews, time and rendered summary, and one
// sent through the daemon while 采集 is open appears without a click.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "commerce/brand_saves.h"
#include "commerce/capture_input_records.h"
#include "commerce/product_capture.h"
#include "helpers/sqlite_statement.h"
#include "media_runtime/fake_image_endpoint.h"
#include "support/daemon_program.h"
#include "support/fake_provider.h"
#include "support/raw_http_client.h"
#include "support/stored_home_state.h"
#include "support/temp_env.h"
#include "support/window_harness.h"

namespace zarvo {
namespace {

constexpr char kNoViews[] = "no front-end views in this build: the brand view is not checked";

// Runs a check of the 品牌 view over the home; a run that did not end well or
// printed no answer fails the test, and the caller returns on HasFatalFailure.
testing::WindowRun run_brand_check(const testing::TempEnv& env, const std::string& check, int limit_seconds = 60) {
  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=" + check, limit_seconds);
  [&] {
    ASSERT_EQ(run.status, 0) << run.output << run.errors;
    ASSERT_TRUE(run.result.is_object()) << run.output << run.errors;
  }();
  return run;
}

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
    ASSERT_TRUE(
        change_store(state, [&](AppStore& store) {
          Json& settings = store_settings(store);
          Json source{{"id", "zarvo_official_auto"}, {"name", "Official"}, {"baseURL", ""}, {"model", "official-chat"}};
          Json image_source{{"id", "official-images"},
                            {"presetId", "zarvo-official"},
                            {"name", "Official images"},
                            {"baseURL", images.base_url() + "/zarvo/v1"}};
          settings["ai_sources_json"] = Json::array({source, image_source}).dump();
          settings["ai_model_routes_json"] =
              Json{{"image", {{"sourceId", "official-images"}, {"model", "gpt-image-1"}}}}.dump();
          settings["image_api_key"] = "sk-image";
          settings["default_ai_source_id"] = "zarvo_official_auto";
          settings["zarvo_official_base_url"] = provider.origin();
          settings["zarvo_auth_session_json"] = Json{{"accessToken", "at"}, {"apiKey", "sk-gen"}}.dump();
          return true;
        }).ok());
  });
  testing::WindowRun run = run_brand_check(env, "brand-workspace");
  if (HasFatalFailure()) return;
  Json result = run.result;
  const std::string& line = run.line;
  if (result["views"] != true) GTEST_SKIP() << kNoViews;
  EXPECT_EQ(result["step"], "done") << line;
  EXPECT_EQ(result["statusBefore"], "brand_uninitialized") << line;
  EXPECT_EQ(result["brandRefusal"], "保存失败：品牌名称不能为空") << line;
  EXPECT_EQ(result["brandNotice"], "品牌已保存") << line;
  EXPECT_EQ(result["statusAfter"], "brand_ready") << line;
  // The SKU row's 删除 keeps to one line.
  ASSERT_TRUE(result["skuDeleteHeights"].is_array() && result["skuDeleteHeights"][0].is_number()) << line;
  EXPECT_LE(result["skuDeleteHeights"][0].get<int>(), result["skuDeleteHeights"][1].get<int>() + 2) << line;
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
  // The analysis reads by its state, the model's raw reply behind a disclosure.
  EXPECT_EQ(result["taskLine"], "店铺分析 · 已完成") << line;
  EXPECT_EQ(result["streamBehindDisclosure"], true) << line;
  EXPECT_EQ(result["analysisNotice"], "分析完成") << line;
  EXPECT_EQ(result["analysedStatus"], "analysis_ready") << line;
  EXPECT_EQ(result["analysedBrand"], "云朵茶") << line;
  EXPECT_EQ(result["profileHeading"], "BrandProfile.md") << line;
  // 任务与运行 names the analysis by its purpose and shows what it asked in
  // the app's words, never its prompt as the person's.
  EXPECT_EQ(result["runRow"], Json::array({"品牌初始化分析 · 云朵茶铺", "分析品牌初始化资料：云朵茶铺"})) << line;
  EXPECT_EQ(result["runHeading"], "品牌初始化分析 · 云朵茶铺") << line;
  EXPECT_EQ(result["runInput"], "分析品牌初始化资料：云朵茶铺") << line;
  EXPECT_EQ(result["runOutput"], "已回复") << line;
  EXPECT_EQ(result["runAsked"], Json::array({"应用", "分析品牌初始化资料：云朵茶铺"})) << line;
  // The confirmed draft says once what was made, and offers no analysis.
  EXPECT_EQ(result["confirmNotice"], nullptr) << line;
  EXPECT_EQ(result["analyseOffered"], false) << line;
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

TEST(BrandWorkspaceWindow, ACaptureShowsItsListingReviewsAndSummaryAndOneArrivingWhileOpen) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  std::string first_review;
  testing::change_stored_home(env, [&](AppState& state) {
    ASSERT_TRUE(change_store(state, [](AppStore& store) {
                  testing::enable_daemon_on_any_port(store);
                  return true;
                }).ok());
    auto db = open_brand_workspace(state);
    ASSERT_TRUE(db.ok()) << db.error();
    Json reviews = Json::array();
    for (int i = 0; i < 7; ++i)
      reviews.push_back({{"platformReviewId", std::to_string(i)}, {"commentText", "评论 " + std::to_string(i)}});
    Json capture = {{"source", {{"sourceUrl", "https://shop.example/item/1"}, {"platform", "taobao"}}},
                    {"product", {{"name", "采集的杯子"}}},
                    {"reviews", reviews},
                    {"document", {{"text", "详情正文"}}},
                    {"snapshot", {{"html", "<p>商品页</p>"}}}};
    auto request = read_product_capture_request(capture.dump());
    ASSERT_TRUE(request.ok()) << request.error();
    ASSERT_TRUE(save_product_capture(*db, state, std::move(*request)).ok());
    // The listing shows its reviews newest first, then by id: each review of
    // one save is stamped as it is stored, so which comes first depends on
    // the milliseconds the save spanned. The first the view shows is the
    // first the database holds.
    auto first =
        SqliteStatement::prepare(*db, "SELECT comment_text FROM product_reviews ORDER BY updated_at DESC, id ASC");
    ASSERT_TRUE(first.ok()) << first.error();
    ASSERT_TRUE(first->step().value_or(false));
    first_review = first->optional_text(0).value().value_or("");
  });
  if (HasFatalFailure()) return;
  // The capture plugin: once the page has the tab open, one more capture
  // through the window program's own daemon.
  std::atomic<bool> stop{false};
  testing::RawReply sent;
  std::thread plugin([&] {
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(90);
    while (!stop && std::chrono::steady_clock::now() < until) {
      if (testing::home_logs_hold(env, "scope=brand-captures event=captures-open")) {
        int port = testing::told_port(env, "brand-captures");
        std::string token = testing::read_file(env.app_data() / "assistant-daemon.token");
        while (!token.empty() && token.back() == '\n') token.pop_back();
        Json later = {{"source", {{"sourceUrl", "https://shop.example/item/2"}, {"platform", "shopee"}}},
                      {"product", {{"name", "后来的杯子"}}},
                      {"document", {{"text", "另一件的详情"}}}};
        sent =
            testing::raw_request(port, testing::http_request("POST", "/api/knowledge/brand-workspace/product-captures",
                                                             json_compact_text(later),
                                                             {{"Authorization", "Bearer " + token}}));
        return;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  });
  testing::WindowRun run = run_brand_check(env, "brand-captures", 90);
  stop = true;
  plugin.join();
  if (HasFatalFailure()) return;
  Json result = run.result;
  const std::string& line = run.line;
  if (result["views"] != true) GTEST_SKIP() << kNoViews;
  EXPECT_EQ(result["step"], "done") << line;
  EXPECT_EQ(result["products"], Json::array({"采集的杯子"})) << line;
  // The shop by the name a person knows it by; a review without an author
  // or a rating says only what it has.
  EXPECT_EQ(result["listing"], "淘宝") << line;
  EXPECT_EQ(result["firstReview"], "未评分：" + first_review) << line;
  EXPECT_EQ(result["firstPage"], 5) << line;
  EXPECT_EQ(result["pageLabel"], "第 1 / 2 页") << line;
  EXPECT_EQ(result["secondPage"], 2) << line;
  // The capture's time reads as a local date and time; its summary is
  // rendered, without the markers, the millisecond time or file paths.
  ASSERT_TRUE(result["documentLine"].is_string()) << line;
  EXPECT_TRUE(std::regex_match(result["documentLine"].get<std::string>(),
                               std::regex("抓取于 \\d{4}/\\d{1,2}/\\d{1,2} \\d{2}:\\d{2}:\\d{2}")))
      << line;
  EXPECT_EQ(result["summaryHeading"], "商品抓取摘要") << line;
  EXPECT_EQ(result["summaryShown"], true) << line;
  EXPECT_EQ(result["summaryRaw"], Json::array()) << line;
  EXPECT_EQ(result["summaryMillis"], false) << line;
  // The raw snapshot is named by its file's name, not its full path.
  ASSERT_TRUE(result["snapshotLine"].is_string()) << line;
  EXPECT_TRUE(std::regex_match(result["snapshotLine"].get<std::string>(),
                               std::regex("原始快照：capture-\\d+-[0-9a-f]+\\.json")))
      << line;
  // The capture sent while the tab was open shows without a click.
  EXPECT_EQ(sent.status, 200) << sent.body;
  EXPECT_EQ(result["liveShown"], true) << line;
}

// A capture of a page whose product's name the workspace already holds
// keeps a product of its own; the two rows say where each was captured.
TEST(BrandWorkspaceWindow, ProductsOfOneNameCapturedFromTwoPagesTellThemselvesApart) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  testing::change_stored_home(env, [&](AppState& state) {
    auto db = open_brand_workspace(state);
    ASSERT_TRUE(db.ok()) << db.error();
    for (const auto& [url, platform] :
         {std::pair{"https://shop.example/item/1", "taobao"}, std::pair{"https://market.example/p/7", "pinduoduo"}}) {
      Json capture = {{"source", {{"sourceUrl", url}, {"platform", platform}}},
                      {"product", {{"name", "采集的杯子"}}},
                      {"document", {{"text", "详情正文"}}}};
      auto request = read_product_capture_request(capture.dump());
      ASSERT_TRUE(request.ok()) << request.error();
      ASSERT_TRUE(save_product_capture(*db, state, std::move(*request)).ok());
    }
  });
  if (HasFatalFailure()) return;
  testing::WindowRun run = run_brand_check(env, "brand-products-alike");
  if (HasFatalFailure()) return;
  Json result = run.result;
  const std::string& line = run.line;
  if (result["views"] != true) GTEST_SKIP() << kNoViews;
  EXPECT_EQ(result["step"], "done") << line;
  for (const char* rows : {"productRows", "captureRows"}) {
    std::set<std::string> told;
    ASSERT_EQ(result[rows].size(), 2u) << rows << " " << line;
    for (const Json& row : result[rows]) {
      EXPECT_EQ(row["name"], "采集的杯子") << rows << " " << line;
      if (row["told"].is_string()) told.insert(row["told"].get<std::string>());
    }
    EXPECT_EQ(told, (std::set<std::string>{"来自 拼多多 · market.example", "来自 淘宝 · shop.example"}))
        << rows << " " << line;
  }
}

}  // namespace
}  // namespace zarvo
