// Member-skill feature flags as settings spell them, and the metadata keys a
// member skill adds.
#include <gtest/gtest.h>

#include "advisors/member_skills.h"
#include "app_state/store_access.h"
#include "records/advisor_record.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

TEST(MemberSkills, FeatureFlagSpellingsAndGroups) {
  struct Case {
    Json settings;
    bool fallback;
    bool want;
  } cases[] = {
      {Json{{"featureFlags", {{"memberRuntimeOverlay", false}}}}, true, false},
      {Json{{"memberSkillFlags", {{"member_runtime_overlay", false}}}}, true, false},
      // Only the snake_case key takes the "_enabled" suffix.
      {Json{{"features", {{"memberRuntimeOverlay_enabled", true}}}}, false, false},
      // A boolean directly in the settings beats the nested ones.
      {Json{{"memberRuntimeOverlay", false}, {"featureFlags", {{"memberRuntimeOverlay", true}}}}, true, false},
      {Json{{"member_runtime_overlay_enabled", true}, {"features", {{"memberRuntimeOverlay", false}}}}, false, true},
      // Within one object the flag's own key beats its snake_case forms.
      {Json{{"featureFlags", {{"member_runtime_overlay", false}, {"memberRuntimeOverlay", true}}}}, false, true},
      {Json{{"memberRuntimeOverlay", "false"}, {"features", {{"member_runtime_overlay", false}}}}, true, false},
      {Json{{"features", {{"member_runtime_overlay_enabled", false}}}}, true, false},
      {Json{{"memberSkillFlags", {{"memberRuntimeOverlay", true}}}, {"features", {{"memberRuntimeOverlay", false}}}},
       false, true},
      {Json{{"featureFlags", {{"memberRuntimeOverlay", "false"}}}}, true, true},
      {Json{{"featureFlags", "off"}}, true, true},
      {Json::array(), false, false}};
  for (const Case& c : cases)
    EXPECT_EQ(member_feature_enabled(c.settings, "memberRuntimeOverlay", c.fallback), c.want) << c.settings.dump();
}

TEST(MemberSkills, OtherFlagsAnswerOnlyToTheirOwnKey) {
  Json settings{{"someFlag", false}, {"some_flag", true}, {"features", {{"some_flag_enabled", true}}}};
  EXPECT_FALSE(member_feature_enabled(settings, "someFlag", true));
  EXPECT_TRUE(member_feature_enabled(Json{{"features", {{"some_flag", false}}}}, "someFlag", true));
}

TEST(MemberSkills, ClearMemberSkillMetadata) {
  Json metadata{{"memberSkillRef", "r"}, {"memberSkillName", "n"}, {"activeSkills", 1}, {"skillNames", 2},
                {"skills", 3},           {"sessionSkillState", 4}, {"advisorId", "a"}};
  clear_member_skill_metadata(metadata);
  EXPECT_EQ(metadata, (Json{{"advisorId", "a"}}));
  Json text = "x";
  clear_member_skill_metadata(text);
  EXPECT_EQ(text, "x");
}

}  // namespace
}  // namespace zarvo

namespace zarvo {
namespace {

TEST(MemberSkills, RuntimeStateOfASession) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  ASSERT_TRUE(edit_store(*state, [](AppStore& store) {
    AdvisorRecord a;
    a.id = "adv1";
    a.member_skill_ref = "Member-Adv1";
    a.member_skill_version = "v1";
    a.member_skill_status = "ready";
    store_list<AdvisorRecord>(store).push_back(a);
    return true;
  }));
  Json active_lower{{"skillName", "member-adv1"}};
  struct Case {
    const char* session;
    std::optional<Json> metadata;
    std::optional<Json> want_reason;  // none: no state at all
    Json want_ref;
  } cases[] = {
      {"s1", Json{{"advisorId", " adv1 "}, {"sessionSkillState", {{"active", {active_lower}}}}}, Json(), "Member-Adv1"},
      {"s2", Json{{"advisorId", "adv1"}, {"sessionSkillState", {{"active", Json::array()}}}},
       Json("member_skill_not_active"), "Member-Adv1"},
      {"s3", Json{{"advisorId", "ghost"}}, Json("member_skill_ref_missing"), Json()},
      {"s4", Json{{"memberSkillRef", "own-skill"}}, Json(), "own-skill"},
      {"s5", Json{{"advisorId", 7}}, std::nullopt, Json()},
      {"s6", std::nullopt, std::nullopt, Json()},
  };
  for (const Case& c : cases) ASSERT_TRUE(testing::add_chat_session(*state, c.session, c.metadata));
  for (const Case& c : cases) {
    auto got = with_store(*state, [&](const AppStore& store) { return member_runtime_state(store, c.session); });
    ASSERT_TRUE(got.ok());
    ASSERT_EQ(got->has_value(), c.want_reason.has_value()) << c.session;
    if (!*got) continue;
    EXPECT_EQ((**got)["fallbackReason"], *c.want_reason) << c.session << " " << (**got).dump();
    EXPECT_EQ((**got)["memberSkillRef"], c.want_ref) << c.session;
  }
  auto s1 = with_store(*state, [](const AppStore& store) { return member_runtime_state(store, "s1"); });
  EXPECT_EQ((**s1)["advisorId"], "adv1");
  EXPECT_EQ((**s1)["memberSkillVersion"], "v1");
  EXPECT_FALSE(
      with_store(*state, [](const AppStore& store) { return member_runtime_state(store, "nope"); })->has_value());
}

}  // namespace
}  // namespace zarvo
