// Style axes, choices, labels, the style profile, its summary and the three
// documents that follow from the onboarding answers.
#include <gtest/gtest.h>

#include "torvane/style_profile.h"

namespace zarvo {
namespace {

TEST(AxisBand, BoundsBelongToTheLowerBand) {
  struct Case {
    int64_t value;
    int band;
  } cases[] = {{-5, 0}, {0, 0}, {20, 0}, {21, 1}, {40, 1}, {41, 2}, {60, 2}, {61, 3}, {80, 3}, {81, 4}, {150, 4}};
  for (const Case& c : cases) EXPECT_EQ(axis_band(c.value), c.band) << c.value;
}

TEST(DeriveTorvaneProfile, AxesCountOnlyAsWholeNumbers) {
  struct Case {
    Json value;
    int64_t axis;
  } cases[] = {
      {Json(55.0), 50},
      {Json(-5), 0},
      {Json(250), 100},
      {Json("70"), 50},
      {Json(72), 72},
      {Json(nullptr), 50},
      {Json(18446744073709551615ull), 50},
      {Json(1e3), 50},
      {Json(100), 100},
      {Json::array({1}), 50},
  };
  for (const Case& c : cases)
    EXPECT_EQ(derive_torvane_profile(Json{{"contentVsCommerce", c.value}}).axes.content_vs_commerce, c.axis)
        << c.value.dump();
}

TEST(DeriveTorvaneProfile, EmptyAnswersGiveTheMiddleOfEverything) {
  for (const Json& answers : {Json::object(), Json("not an object"), Json(nullptr)}) {
    TorvaneDerivedProfile p = derive_torvane_profile(answers);
    EXPECT_EQ(p.axes.structure_value, 50);
    EXPECT_EQ(p.structure_preference.id, "balanced");
    EXPECT_EQ(p.structure_preference.label, "框架与故事平衡");
    EXPECT_EQ(p.opening_style.id, "hook");
    EXPECT_EQ(p.business_model.id, "content-account");
    EXPECT_EQ(p.business_model.label, "纯内容账号");
    EXPECT_EQ(p.account_role.id, "advisor");
    EXPECT_EQ(p.account_role.label, "专业顾问");
    Json style = build_style_profile(p, "9");
    EXPECT_EQ(style["writingPreferences"]["storyRatio"], 50);
    EXPECT_EQ(style["writingPreferences"]["hookStrength"], 78);
  }
}

TEST(DeriveTorvaneProfile, StructureBandsAndChoices) {
  struct Case {
    int64_t structure;
    const char* id;
    const char* label;
    int64_t story;
  } cases[] = {{20, "story", "偏故事表达", 80},
               {21, "story", "故事略优先", 79},
               {80, "framework", "框架略优先", 20},
               {81, "framework", "偏框架拆解", 19}};
  for (const Case& c : cases) {
    TorvaneDerivedProfile p = derive_torvane_profile(Json{{"structureValue", c.structure}});
    EXPECT_EQ(p.structure_preference.id, c.id);
    EXPECT_EQ(p.structure_preference.label, c.label);
    EXPECT_EQ(build_style_profile(p, "1")["writingPreferences"]["storyRatio"], c.story);
  }
  struct ChoiceCase {
    const char* key;
    Json value;
    std::string id;
  } choices[] = {
      {"openingPreference", Json(" observational\u3000"), "observational"},
      {"openingPreference", Json("Observational"), "hook"},
      {"primaryModel", Json("纯内容账号"), "content-account"},
      {"primaryModel", Json("BRAND-COMMERCE"), "content-account"},
      {"primaryModel", Json("service-conversion"), "service-conversion"},
      {"rolePosition", Json("founder "), "founder"},
      {"rolePosition", Json(3), "advisor"},
  };
  for (const ChoiceCase& c : choices) {
    TorvaneDerivedProfile p = derive_torvane_profile(Json{{c.key, c.value}});
    std::string key = c.key;
    const std::string& got = key == "openingPreference" ? p.opening_style.id
                             : key == "primaryModel"    ? p.business_model.id
                                                        : p.account_role.id;
    EXPECT_EQ(got, c.id) << c.key << " " << c.value.dump();
  }
  TorvaneDerivedProfile observational = derive_torvane_profile(Json{{"openingPreference", "observational"}});
  EXPECT_EQ(observational.opening_style.label, "偏观察式开头");
  Json style = build_style_profile(observational, "1");
  EXPECT_EQ(style["writingPreferences"]["hookStrength"], 42);
  EXPECT_FALSE(style["writingPreferences"].contains("structurePreferenceLabel"));
}

TEST(BuildStyleProfile, HoldsEverySectionAndTheSkillItNames) {
  TorvaneDerivedProfile p =
      derive_torvane_profile(Json{{"salesExplicitness", 64}, {"authorityPosture", 12}, {"rolePosition", "founder"}});
  Json style = build_style_profile(p, "1700");
  EXPECT_EQ(style.size(), 7u);
  EXPECT_EQ(style["writingPreferences"]["ctaIntensity"], 64);
  EXPECT_EQ(style["writingPreferences"]["authorityLevel"], 12);
  EXPECT_EQ(style["writingPreferences"].size(), 10u);
  EXPECT_EQ(style["audienceModel"],
            (Json{{"authorityPosture", 12}, {"rolePosition", "founder"}, {"rolePositionLabel", "品牌主理人"}}));
  EXPECT_EQ(style["metadata"], (Json{{"version", "mvp-v1"},
                                     {"updatedAt", "1700"},
                                     {"generatedSkill", Json{{"name", "writing-style"},
                                                             {"relativePath", "skills/writing-style/SKILL.md"},
                                                             {"sourceScope", "workspace"}}}}));
  EXPECT_EQ(style["collaborationPreferences"]["executionStyle"], "high_execution_structured_direct");
}

TEST(StyleProfileSummary, AnEmptyProfileReadsAsTheMiddle) {
  Json summary = build_style_profile_summary(Json::object());
  EXPECT_EQ(summary["headline"], "内容与商业平衡，人设与品牌平衡，框架与故事平衡");
  EXPECT_EQ(summary["chips"], Json::parse(R"(["内容 50 / 商业 50", "品牌 50 / 人设 50", "一致性 50 / 爆发力 50",
      "专业与亲近平衡", "冷静与感染平衡", "中性转化", "偏强判断钩子", "纯内容账号", "专业顾问"])"));
  ASSERT_EQ(summary["lines"].size(), 10u);
  EXPECT_EQ(summary["lines"][0], "经营重心：内容与商业平衡");
  EXPECT_EQ(summary["lines"][9], "账号角色：专业顾问");
  EXPECT_EQ(build_style_profile_summary(Json("x")), summary);
}

TEST(StyleProfileSummary, StoredValuesAndLabels) {
  auto summary_of = [](const Json& profile) { return build_style_profile_summary(profile); };
  Json high = summary_of(Json{{"workspaceMission", {{"contentVsCommerce", 150}}}});
  EXPECT_EQ(high["lines"][0], "经营重心：强商业导向");
  EXPECT_EQ(high["chips"][0], "内容 0 / 商业 100");
  Json low = summary_of(Json{{"workspaceMission", {{"contentVsCommerce", -5}}}});
  EXPECT_EQ(low["lines"][0], "经营重心：强内容导向");
  EXPECT_EQ(low["chips"][0], "内容 100 / 商业 0");
  EXPECT_EQ(summary_of(Json{{"workspaceMission", {{"contentVsCommerce", 65}}}})["chips"][0], "内容 35 / 商业 65");
  for (const Json& sales : {Json(72.5), Json("72")})
    EXPECT_EQ(summary_of(Json{{"writingPreferences", {{"salesExplicitness", sales}}}})["chips"][5], "中性转化");

  struct Case {
    Json audience;
    const char* role;
  } roles[] = {
      {Json{{"rolePositionLabel", " 我的角色 "}}, "我的角色"},
      {Json{{"rolePosition", "new-role"}}, "专业顾问"},
      {Json{{"rolePositionLabel", 3}, {"rolePosition", "founder"}}, "专业顾问"},
      {Json{{"rolePosition", "founder"}}, "品牌主理人"},
      {Json{{"rolePositionLabel", ""}, {"rolePosition", "founder"}}, "专业顾问"},
  };
  for (const Case& c : roles)
    EXPECT_EQ(summary_of(Json{{"audienceModel", c.audience}})["chips"][8], c.role) << c.audience.dump();
  EXPECT_EQ(summary_of(Json{{"businessModel", {{"primaryModel", "  brand-commerce "}}}})["chips"][7], "品牌带货");
  EXPECT_EQ(summary_of(Json{{"businessModel", {{"primaryModel", "content-account"}}}})["chips"][7], "纯内容账号");
  EXPECT_EQ(summary_of(Json{{"writingPreferences", {{"openingStyle", "observational"}}}})["chips"][6], "偏观察式开头");
  EXPECT_EQ(summary_of(Json{{"writingPreferences", {{"openingStyle", "Observational"}}}})["chips"][6], "偏强判断钩子");
}

TEST(StyleDocuments, IdentityAndFallbacks) {
  TorvaneDerivedProfile p =
      derive_torvane_profile(Json{{"authorityPosture", 90}, {"primaryModel", "persona-commerce"}});
  EXPECT_EQ(render_identity_doc(p, "5"),
            "# identity.md\n\n- Name: Zarvo\n- Role: 多平台内容创作自动化 Agent\n"
            "- Vibe: 强专业判断\n- Signature: Zarvo\n- UpdatedAt: 5");
  std::string soul = render_default_soul_doc("5");
  EXPECT_EQ(std::count(soul.begin(), soul.end(), '\n'), 7);
  EXPECT_TRUE(soul.ends_with("\n- UpdatedAt: 5"));
  std::string brand = render_default_brand_profile_doc(p, "5");
  EXPECT_EQ(std::count(brand.begin(), brand.end(), '\n'), 19);
  EXPECT_NE(brand.find("\n- 经营模式: 人设带货\n"), std::string::npos);
  EXPECT_NE(brand.find("\n- 品牌气质: 强专业判断\n"), std::string::npos);
  EXPECT_NE(brand.find("\n- 正文组织: 框架与故事平衡\n"), std::string::npos);
  EXPECT_TRUE(brand.ends_with("\n- 长期策略取向: 一致性与爆发力平衡\n- UpdatedAt: 5"));
}

}  // namespace
}  // namespace zarvo
