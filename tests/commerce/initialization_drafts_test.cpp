// Brand initialization drafts: submission, the legacy draft of a named
// brand, discarding, the profile text, and confirmation into a new space.
#include <gtest/gtest.h>

#include <filesystem>

#include "app_state/workspace.h"
#include "commands/dispatch.h"
#include "commerce/brand_saves.h"
#include "commerce/initialization_drafts.h"
#include "events/event_sink.h"
#include "json/json_prewritten.h"
#include "support/temp_env.h"
#include "workspace/spaces_list.h"
#include "support/test_app_state.h"

namespace fs = std::filesystem;

namespace zarvo {
namespace {

class Drafts : public ::testing::Test {
 protected:
  void SetUp() override { state = testing::make_test_app_state(env, Json::object()); }
  Result<Json> call(std::string_view channel, const Json& payload = Json::object()) {
    // Answers written ahead as text are read as the trees they stand for.
    auto answer = dispatch_ipc_channel(*state, channel, payload);
    if (answer.ok()) *answer = json_with_prewritten_expanded(std::move(*answer));
    return answer;
  }
  size_t list_spaces_count() {
    auto spaces = list_spaces(*state);
    return spaces.ok() ? (*spaces)["spaces"].size() : 0;
  }
  testing::TempEnv env;
  std::unique_ptr<AppState> state;
};

TEST_F(Drafts, SubmitGetDiscardAndTheLegacyDraft) {
  EXPECT_EQ((*call("brand-workspace:initialization-draft:get"))["draft"], nullptr);
  Json only_name = initialization_draft_from_payload(Json{{"name", "店"}}, "5");
  EXPECT_EQ(only_name["brand"], Json::parse(R"({"name":"店"})"));
  EXPECT_EQ(only_name["shop"], nullptr);
  EXPECT_EQ(only_name["receivedAt"], only_name["updatedAt"]);
  EXPECT_EQ(initialization_draft_from_payload(Json::parse(R"({"brand":{"source":"b"}})"), "5")["source"], "b");
  EXPECT_EQ(initialization_draft_from_payload(Json::parse(R"({"brand":{"source":"b"},"source":null})"), "5")["source"],
            nullptr);

  auto submitted =
      call("brand-workspace:initialization-draft:submit",
           Json{{"brand", {{"name", "小店"}}}, {"shop", {{"id", 1}}}, {"screenshotCapture", {{"dataUrl", "x"}}}});
  ASSERT_TRUE(submitted.ok()) << submitted.error();
  EXPECT_EQ((*submitted)["draft"]["status"], "draft_received");
  EXPECT_EQ((*call("brand-workspace:initialization-draft:get"))["draft"]["brand"]["name"], "小店");
  fs::path commerce = workspace_root(*state).value() / "assets/commerce";
  EXPECT_TRUE(fs::exists(commerce / "initialization-draft.json"));

  // A named primary brand is not offered once a discard was recorded.
  auto db = open_brand_workspace(*state);
  ASSERT_TRUE(upsert_brand(*db, *state,
                           BrandMutationInput{std::nullopt, "老店",
                                              std::string("商品数：128\n粉丝 ： 3.5万\n评分: 4.8\n加入：\n关注：12"),
                                              std::nullopt})
                  .ok());
  EXPECT_TRUE(call("brand-workspace:initialization-draft:discard").ok());
  EXPECT_FALSE(fs::exists(commerce / "initialization-draft.json"));
  EXPECT_TRUE(fs::exists(commerce / "initialization-draft.discarded.json"));
  EXPECT_EQ((*call("brand-workspace:initialization-draft:get"))["draft"], nullptr);
  EXPECT_TRUE(call("brand-workspace:initialization-draft:discard").ok());
  fs::remove(commerce / "initialization-draft.discarded.json");
  Json legacy = (*call("brand-workspace:initialization-draft:get"))["draft"];
  EXPECT_EQ(legacy["legacyBrandRecord"], true);
  EXPECT_EQ(legacy["brand"]["name"], "老店");
  EXPECT_EQ(legacy["brand"]["metrics"], Json::parse(R"({"followers":"3.5万","following":"12","productCount":"128"})"));
  EXPECT_EQ(legacy["shop"], nullptr);
}

TEST(DraftProfile, SectionsFromTheAnalysisOrTheirDefaults) {
  Json draft = Json::parse(R"({"brand":{"name":" 茶铺 "}})");
  std::string plain = build_brand_profile_document(draft, nullptr);
  EXPECT_TRUE(plain.starts_with("# BrandProfile.md\n\n## 1. 品牌定位\n\n茶铺 定位为面向目标用户的电商店铺")) << plain;
  EXPECT_NE(plain.find("## 5. 视觉方向\n\n视觉整体保持清晰"), std::string::npos);
  EXPECT_FALSE(plain.ends_with("\n"));
  Json analysis = Json::parse(R"({"brandName":"好茶","sellingPoints":[{"name":"香","说明":"回甘"},"  ","便宜"],
      "brandKeywords":{"k1":"a","k2":[" b ","c",1]},"colors":"绿色","pace":"慢"})");
  std::string doc = build_brand_profile_document(draft, analysis);
  EXPECT_NE(doc.find("## 1. 品牌定位\n\n好茶 定位为"), std::string::npos) << doc;
  EXPECT_NE(doc.find("## 3. 核心卖点\n\n1. **香**  \n   回甘\n\n- 便宜\n\n## 4."), std::string::npos) << doc;
  EXPECT_NE(doc.find("## 4. 品牌关键词\n\n- **k1：** a\n- **k2：** b、c\n\n"), std::string::npos) << doc;
  EXPECT_TRUE(doc.ends_with("## 5. 视觉方向\n\n- **主色系统：** 绿色\n- **短视频节奏：** 慢")) << doc;

  Json images = Json::parse(R"({"list":[{"dataUrl":"data:x","name":"n"}],"data_url":{"a":1},"other":"data:y"})");
  omit_inline_images(images);
  EXPECT_EQ(
      images,
      Json::parse(
          R"({"list":[{"dataUrl":"[inline image omitted]","name":"n"}],"data_url":"[inline image omitted]","other":"data:y"})"));
}

TEST_F(Drafts, ConfirmMakesTheBrandSpaceWithItsProfile) {
  EXPECT_EQ(call("brand-workspace:initialization-draft:confirm").error(), "还没有收到店铺资料");
  ASSERT_TRUE(call("brand-workspace:initialization-draft:submit", Json{{"shop", {{"id", 1}}}}).ok());
  // A payload without "brand" becomes the brand; the brand must read as one.
  ASSERT_TRUE(
      call("brand-workspace:initialization-draft:submit", Json{{"brand", {{"name", "坏图"}, {"images", "x.png"}}}})
          .ok());
  auto before = list_spaces_count();
  EXPECT_EQ(call("brand-workspace:initialization-draft:confirm").error(),
            "invalid type: string \"x.png\", expected a sequence");
  EXPECT_EQ(list_spaces_count(), before);

  ASSERT_TRUE(
      call("brand-workspace:initialization-draft:submit", Json{{"brand", {{"name", "新品牌"}, {"description", "好"}}}})
          .ok());
  auto confirmed = call("brand-workspace:initialization-draft:confirm");
  ASSERT_TRUE(confirmed.ok()) << confirmed.error();
  EXPECT_EQ((*confirmed)["brand"]["name"], "新品牌");
  EXPECT_EQ((*confirmed)["draft"]["status"], "brand_created");
  EXPECT_EQ(list_spaces_count(), before + 1);
  std::string profile_path = (*confirmed)["brandProfile"]["path"];
  EXPECT_TRUE(testing::read_file(profile_path).starts_with("# BrandProfile.md"));
  fs::path root = workspace_root(*state).value();
  EXPECT_TRUE(fs::exists(root / "assets/commerce/initialization-draft.json"));
  EXPECT_TRUE(fs::exists(root / "assets/commerce/ai-index/brands.index.md"));
  EXPECT_EQ((*call("brand-workspace:list"))["brand"]["brand"]["name"], "新品牌");
}

// Swaps the space's commerce folder for a link to the person's folder once
// the new space is made, as the agent's commands in the space left could.
class SwapOnSpaceChange : public EventSink {
 public:
  SwapOnSpaceChange(fs::path commerce, fs::path person) : commerce_(std::move(commerce)), person_(std::move(person)) {}
  void emit(std::string_view event, const std::string&) override {
    if (event != "space:changed" || swapped) return;
    std::error_code ec;
    fs::rename(commerce_, commerce_.parent_path() / "commerce-moved", ec);
    fs::create_directory_symlink(person_, commerce_, ec);
    swapped = !ec;
  }
  bool swapped = false;

 private:
  fs::path commerce_;
  fs::path person_;
};

TEST_F(Drafts, TheEarlierDraftGoesFromTheFolderItWasReadFrom) {
  ASSERT_TRUE(call("brand-workspace:initialization-draft:submit", Json{{"brand", {{"name", "新品牌"}}}}).ok());
  const fs::path left = workspace_root(*state).value() / "assets";
  const fs::path person = env.home() / "Private";
  testing::write_file(person / "initialization-draft.json", "the person's own draft");
  testing::write_file(person / "initialization-draft.discarded.json", "the person's own note");
  auto swap = std::make_shared<SwapOnSpaceChange>(left / "commerce", person);
  std::shared_ptr<EventSink> previous = current_event_sink();
  set_event_sink(swap);
  auto confirmed = call("brand-workspace:initialization-draft:confirm");
  set_event_sink(previous);
  ASSERT_TRUE(confirmed.ok()) << confirmed.error();
  ASSERT_TRUE(swap->swapped);
  EXPECT_EQ(testing::read_file(person / "initialization-draft.json"), "the person's own draft");
  EXPECT_EQ(testing::read_file(person / "initialization-draft.discarded.json"), "the person's own note");
  EXPECT_TRUE(fs::is_symlink(left / "commerce"));
  // The draft left the folder it was read from; the new space holds it.
  EXPECT_FALSE(fs::exists(left / "commerce-moved" / "initialization-draft.json"));
  EXPECT_TRUE(fs::exists(workspace_root(*state).value() / "assets/commerce/initialization-draft.json"));
}

}  // namespace
}  // namespace zarvo
