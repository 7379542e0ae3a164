// Member-skill feature flags as settings spell them, and the metadata keys a
// member skill adds.
#include <gtest/gtest.h>

#include "advisors/member_skills.h"

namespace zarvo {
namespace {

TEST(MemberSkills, FeatureFlagSpellingsAndGroups) {
  struct Case {
    Json settings;
    bool fallback;
    bool want;
  } cases[] = {{Json{{"featureFlags", {{"memberRuntimeOverlay", false}}}}, true, false},
               {Json{{"memberSkillFlags", {{"member_runtime_overlay", false}}}}, true, false},
               // Only the snake_case key takes the "_enabled" suffix.
               {Json{{"features", {{"memberRuntimeOverlay_enabled", true}}}}, false, false},
               // A boolean directly in the settings beats the nested ones.
               {Json{{"memberRuntimeOverlay", false}, {"featureFlags", {{"memberRuntimeOverlay", true}}}}, true, false},
               {Json{{"member_runtime_overlay_enabled", true}, {"features", {{"memberRuntimeOverlay", false}}}},
                false, true},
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
