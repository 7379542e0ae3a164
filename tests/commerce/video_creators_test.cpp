// Video creators: their readers, names, the save's refusals and identity,
// the list and delete, planning's local card and the character sheet prompt.
#include <gtest/gtest.h>

#include "commands/brand_workspace/creator_planning.h"
#include "commands/dispatch.h"
#include "commerce/video_creators.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

TEST(CreatorInputs, ReadersAndNames) {
  auto err = [](auto read) { return read.ok() ? std::string() : read.error(); };
  EXPECT_EQ(err(read_record_value<ProductVideoCreatorDeleteInput>(Json::array())),
            "invalid length 0, expected struct ProductVideoCreatorDeleteInput with 1 element");
  EXPECT_EQ(err(read_record_value<ProductVideoCreatorDeleteInput>(Json::array({"a", "b"}))),
            "invalid length 2, expected fewer elements in array");
  EXPECT_EQ(err(read_record_value<ProductVideoCreatorDeleteInput>(Json("x"))),
            "invalid type: string \"x\", expected struct ProductVideoCreatorDeleteInput");
  EXPECT_EQ(err(read_record_value<ProductVideoCreatorMutationInput>(
                Json::parse(R"({"gender":"女","ageRange":"20","appearance":"a","bodyType":"b"})"))),
            "missing field `persona`");
  auto null_persona = read_record_value<ProductVideoCreatorMutationInput>(
      Json::parse(R"({"gender":"女","ageRange":"20","appearance":"a","bodyType":"b","persona":null})"));
  ASSERT_TRUE(null_persona.ok());
  EXPECT_TRUE(null_persona->persona.is_null());
  EXPECT_EQ(err(read_record_value<ProductVideoCreatorPlanInput>(Json::parse(R"({"ageRange":1,"gender":2})"))),
            "invalid type: integer `1`, expected a string");

  for (const char* good : {"Sofia", "Arjun K.", " Maya "}) EXPECT_TRUE(is_usable_creator_name(good)) << good;
  for (const char* bad : {"Creator Amy", "", "小美", "abcdefghijklmnopqrstuvwxy", "我是达人"})
    EXPECT_FALSE(is_usable_creator_name(bad)) << bad;
  struct Case {
    const char* snapshot;
    const char* gender;
    const char* appearance;
    const char* name;
  } cases[] = {
      {R"({"countryId":" th "})", "男", "", "Krit"},
      {R"({"countryId":"US"})", "女", "东南亚风格", "Maya"},
      {"{}", "女", "南亚", "Anika"},
      {"{}", "女", "无", "Maya"},
      {"{}", "男", "无", "Alex"},
      {R"({"countryId":"cnx"})", "男性", "东亚", "Lina"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(creator_region_presets(Json::parse(c.snapshot), c.gender, c.appearance), c.name);
}

class Creators : public ::testing::Test {
 protected:
  void SetUp() override { state = testing::make_test_app_state(env, Json::object()); }
  Result<Json> call(std::string_view channel, const Json& payload) {
    return dispatch_ipc_channel(*state, channel, payload);
  }
  testing::TempEnv env;
  std::unique_ptr<AppState> state;
};

TEST_F(Creators, SaveListAndDelete) {
  Json base = {{"gender", "女"},
               {"ageRange", "20-25"},
               {"appearance", "东南亚"},
               {"bodyType", "匀称"},
               {"name", "小美"},
               {"persona", {{"displayName", "Nicha"}}},
               {"cardConfig", {{"cardType", "presenter_card"}}}};
  Json blank = base;
  blank["gender"] = "  ";
  blank["images"] = Json::array({{{"path", "/s.png"}, {"role", "character_sheet"}}});
  EXPECT_EQ(call("brand-workspace:video-creator:generate", blank).error(), "达人基础设定不完整");
  Json no_sheet = base;
  no_sheet["images"] = Json::array({{{"path", "/s.png"}, {"role", "Character_Sheet"}}});
  EXPECT_EQ(call("brand-workspace:video-creator:generate", no_sheet).error(), "达人设定图不能为空");

  Json good = base;
  good["id"] = "  ";
  good["images"] = Json::array({{{"path", "/s.png"}, {"role", "character_sheet"}}, {{"path", "/a.png"}}});
  auto saved = call("brand-workspace:video-creator:generate", good);
  ASSERT_TRUE(saved.ok()) << saved.error();
  const Json& creator = (*saved)["creator"];
  std::string id = creator["id"];
  EXPECT_TRUE(id.starts_with("creator-")) << id;
  EXPECT_EQ(creator["name"], "Nicha");
  EXPECT_EQ(creator["persona"]["cardConfig"]["cardType"], "presenter_card");
  EXPECT_EQ(creator["assets"].size(), 2u);
  EXPECT_EQ(creator["region"], nullptr);

  good["id"] = id;
  good["persona"] = "text persona";
  auto again = call("brand-workspace:video-creator:generate", good);
  ASSERT_TRUE(again.ok());
  EXPECT_EQ((*again)["creator"]["persona"], "text persona");
  EXPECT_EQ((*again)["creator"]["createdAt"], creator["createdAt"]);
  EXPECT_EQ((*again)["creator"]["name"], "Maya");

  auto list = call("brand-workspace:video-creators:list", Json::object());
  ASSERT_EQ((*list)["creators"].size(), 1u);
  EXPECT_EQ(call("brand-workspace:video-creator:delete", Json{{"id", " "}}).error(), "缺少达人 id");
  EXPECT_TRUE(call("brand-workspace:video-creator:delete", Json{{"id", "nobody"}}).ok());
  EXPECT_TRUE(call("brand-workspace:video-creator:delete", Json{{"id", id}}).ok());
  EXPECT_EQ((*call("brand-workspace:video-creators:list", Json::object()))["creators"], Json::array());
}

TEST_F(Creators, PlanningFallsBackToALocalCard) {
  auto plan = call("brand-workspace:video-creator:plan",
                   Json{{"gender", "女"}, {"ageRange", "20-25"}, {"appearance", "短发"}, {"bodyType", "匀称"}});
  ASSERT_TRUE(plan.ok()) << plan.error();
  const Json& persona = (*plan)["persona"];
  EXPECT_EQ(persona["generationStrategy"], "product-video-creator-local-fallback-v1");
  EXPECT_TRUE((*plan)["fallbackReason"].is_string());
  EXPECT_EQ((*plan)["raw"], Json::object());
  EXPECT_EQ(persona["personaSummary"], "目标市场本地化短发，适合商品口播、开箱种草和产品演示。");
  EXPECT_EQ(persona["characterRules"].size(), 3u);
  EXPECT_EQ(persona["stylingDetails"]["hair"], "");

  ProductVideoCreatorPlanInput input;
  input.gender = "男";
  Json card =
      build_creator_persona_card(input,
                                 Json::parse(R"({"displayName":"李雷","characterRules":"one","stylingDetails":null})"),
                                 std::nullopt);
  EXPECT_EQ(card["persona"]["displayName"], "Alex");
  EXPECT_EQ(card["persona"]["characterRules"].size(), 3u);
  EXPECT_TRUE(card["persona"]["stylingDetails"].is_null());
  EXPECT_FALSE(card.contains("fallbackReason"));
  EXPECT_EQ(card["persona"]["generationStrategy"], "product-video-creator-v2");
}

TEST_F(Creators, CharacterSheetPromptAndRequest) {
  auto input = read_record_value<ProductVideoCreatorCharacterSheetInput>(
                   Json::parse(
                       R"({"gender":"女","ageRange":"30","appearance":"温和","bodyType":"匀称","persona":null,
                       "cardConfig":{"cardType":"family_care_card","adultAgeRange":"28-35"}})"))
                   .value();
  std::string prompt = character_sheet_prompt(input);
  size_t sections = 1;
  for (size_t at = prompt.find("\n\n"); at != std::string::npos; at = prompt.find("\n\n", at + 2)) ++sections;
  EXPECT_EQ(sections, 11u);
  EXPECT_NE(prompt.find("The adult is a caregiver from target market, age range 28-35, skin tone medium"),
            std::string::npos)
      << prompt;
  EXPECT_NE(prompt.find("The baby or child is age range 28-35."), std::string::npos);
  EXPECT_TRUE(prompt.ends_with("Persona summary:\n\n\nStyling details JSON:\n{}"));
  input.card_config = Json{{"cardType", "Family_Care_Card"}};
  EXPECT_NE(character_sheet_prompt(input).find("Presenter Card / Talking-head"), std::string::npos);

  EXPECT_TRUE(prefers_nanobanana2(Json{{"image_model", " NanoBanana2 "}}));
  EXPECT_TRUE(prefers_nanobanana2(Json{{"ai_sources_json", R"([{"models":["x","nanobanana2"]}])"}}));
  EXPECT_FALSE(prefers_nanobanana2(Json{{"image_model", "other"}}));
  Json request = character_sheet_request("p", "Maya", false);
  EXPECT_FALSE(request.contains("model"));
  EXPECT_EQ(request["title"], "Maya 人物设定图");
  EXPECT_EQ(character_sheet_request("p", "Maya", true)["modelOverridePolicy"], "host-product-video-creator");

  auto sheet =
      call("brand-workspace:video-creator:character-sheet",
           Json{{"gender", "女"}, {"ageRange", "30"}, {"appearance", "a"}, {"bodyType", "b"}, {"persona", nullptr}});
  // A home with no image route says how to set one up.
  EXPECT_EQ(sheet.error(), "图片生成未执行：请先在设置中配置生图 Endpoint、API Key 和模型。");
}

}  // namespace
}  // namespace zarvo
