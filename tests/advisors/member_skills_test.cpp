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
               {Json{{"features", {{"memberRuntimeOverlay_enabled", true}}}}, false, true},
               {Json{{"features", {{"member_runtime_overlay_enabled", false}}}}, true, false},
               {Json{{"memberSkillFlags", {{"memberRuntimeOverlay", true}}}, {"features", {{"memberRuntimeOverlay", false}}}},
                false, true},
               {Json{{"featureFlags", {{"memberRuntimeOverlay", "false"}}}}, true, true},
               {Json{{"featureFlags", "off"}}, true, true},
               {Json::array(), false, false}};
  for (const Case& c : cases)
    EXPECT_EQ(member_feature_enabled(c.settings, "memberRuntimeOverlay", c.fallback), c.want) << c.settings.dump();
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
