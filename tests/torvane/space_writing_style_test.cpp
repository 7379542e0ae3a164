// The space's writing-style skill: the default document written only where
// nothing stands, and a new space's skill through the real program.
#include <gtest/gtest.h>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "app_state/workspace.h"
#include "core/atomic_file.h"
#include "records/skill_records.h"
#include "torvane/brand_expression_rules.h"
#include "torvane/space_writing_style.h"
#include "support/headless_session.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

TEST(SpaceWritingStyleSkill, WrittenOnlyWhereNothingStands) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  fs::path skill = *workspace_root(*state) / "skills" / "writing-style" / "SKILL.md";
  auto first = ensure_space_writing_style_skill(*state);
  ASSERT_TRUE(first.ok()) << first.error();
  EXPECT_TRUE(*first);
  EXPECT_EQ(*read_file_text(skill), default_writing_style_skill_doc());
  // The catalog was reloaded with it.
  auto names = with_store(*state, [](const AppStore& store) {
    std::vector<std::string> out;
    for (const auto& s : store_list<SkillRecord>(store)) out.push_back(s.name);
    return out;
  });
  ASSERT_TRUE(names.ok());
  EXPECT_NE(std::find(names->begin(), names->end(), "writing-style"), names->end());
  EXPECT_FALSE(*ensure_space_writing_style_skill(*state));

  testing::write_file(skill, "---\ndescription: 空间自己的规则\n---\n# mine");
  EXPECT_FALSE(*ensure_space_writing_style_skill(*state));
  EXPECT_EQ(*read_file_text(skill), "---\ndescription: 空间自己的规则\n---\n# mine");

  fs::remove(skill);
  ASSERT_TRUE(fs::is_directory(skill.parent_path()));
  EXPECT_TRUE(*ensure_space_writing_style_skill(*state));
  EXPECT_EQ(*read_file_text(skill), default_writing_style_skill_doc());
}

TEST(SpaceWritingStyleSkill, ANewSpaceGetsTheDefaultSkillAndProfile) {
  testing::TempEnv env;
  testing::HeadlessSession app(ZARVO_PROGRAM);
  std::string space_id =
      testing::reply_value(app.invoke(1, "spaces:create", Json{{"name", "咖啡店"}}))["activeSpaceId"];
  ASSERT_EQ(app.finish(), 0);
  AppStore store = testing::initial_local_store();
  fs::path root = active_space_workspace_root(store.settings, space_id).value();
  auto text = read_file_text(root / "skills" / "writing-style" / "SKILL.md");
  ASSERT_TRUE(text.ok()) << text.error();
  EXPECT_EQ(*text, default_writing_style_skill_doc());
  for (const char* name : {"Agent.md", "Soul.md", "identity.md", "BrandProfile.md", "BOOTSTRAP.md",
                           "style-profile.json", "onboarding-state.json"})
    EXPECT_TRUE(fs::is_regular_file(root / "torvane" / "profile" / name)) << name;
}

}  // namespace
}  // namespace zarvo
