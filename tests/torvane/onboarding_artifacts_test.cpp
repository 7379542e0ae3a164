// The onboarding artifacts' prompts, sessions, reply cleaning and skill checks.
#include <gtest/gtest.h>

#include "torvane/onboarding_artifacts.h"

namespace zarvo {
namespace {

TEST(OnboardingArtifacts, KindsAndTasks) {
  for (const char* kind : {"soul", "brand_profile", "creator_profile", "writing_style_skill"}) {
    auto task = onboarding_artifact_task(kind);
    ASSERT_TRUE(task.ok()) << kind;
    EXPECT_EQ(task->rfind("## 当前任务\n", 0), 0u);
    EXPECT_TRUE(task->ends_with("\n输出要求：只返回完整 Markdown，不要解释，不要代码围栏。"));
  }
  EXPECT_EQ(*onboarding_artifact_task("creator_profile"), *onboarding_artifact_task("brand_profile"));
  for (const char* kind : {"Soul", "writing-style", ""}) {
    auto task = build_onboarding_artifact_prompt(kind, Json::object(), Json::object(), "t", {});
    ASSERT_FALSE(task.ok());
    EXPECT_EQ(task.error(), std::string("unsupported onboarding artifact kind: ") + kind);
  }
}

TEST(OnboardingArtifacts, ThePromptLeavesOutBlankUpstreamDocuments) {
  Json answers{{"a", 1}};
  auto without =
      build_onboarding_artifact_prompt("brand_profile", answers, Json::object(), "TEMPLATE", {{"Soul.md", " \n "}});
  ASSERT_TRUE(without.ok());
  EXPECT_EQ(without->find("## 已生成的上游文档"), std::string::npos);
  EXPECT_NE(without->find("## 结构化风格画像\n{}\n\n## 写作技能参考模板\nTEMPLATE\n\n## 通用约束\n"),
            std::string::npos);
  EXPECT_NE(without->find("## 问卷原始答案\n{\n  \"a\": 1\n}\n\n"), std::string::npos);
  EXPECT_EQ(without->rfind("你是 Zarvo。当前正在执行品牌档案初始化后的内部档案更新任务。\n", 0), 0u);
  EXPECT_TRUE(without->ends_with("- 文本要具体、可执行、可长期遵守，不能空泛。\n"));
  auto with = build_onboarding_artifact_prompt("writing_style_skill", answers, Json::object(), "T",
                                               {{"Soul.md", " soul "}, {"BrandProfile.md", "brand"}});
  ASSERT_TRUE(with.ok());
  EXPECT_NE(with->find("## 已生成的上游文档\n### Soul.md\nsoul\n\n### BrandProfile.md\nbrand\n\n## 写作技能参考模板"),
            std::string::npos);
}

TEST(OnboardingArtifacts, SessionsBySpaceAndKind) {
  EXPECT_EQ(onboarding_space_name("/home/u/.zarvo/spaces/咖啡 "), "咖啡");
  EXPECT_EQ(onboarding_space_name("/home/u/spaces/  "), "default-space");
  EXPECT_EQ(onboarding_space_name("/"), "default-space");
  EXPECT_EQ(onboarding_artifact_session_id("default", "creator_profile"),
            "context-session:torvane:onboarding-init-default-creator_profile");
  EXPECT_EQ(onboarding_artifact_session_id("a.b", "soul"), "context-session:torvane:onboarding-init-a-b-soul");
}

TEST(OnboardingArtifacts, StripMarkdownFence) {
  struct Case {
    const char* reply;
    const char* stripped;
  } cases[] = {
      {"```markdown\n# A\ntext\n```\n", "# A\ntext"},
      {"  # plain  \n", "# plain"},
      {"```\none\n```\nmid\n```\ntwo\n```", "one\n```\nmid\n```\ntwo"},
      {"```", ""},
      {"```word```", "```word"},
  };
  for (const Case& c : cases) EXPECT_EQ(strip_markdown_fence(c.reply), c.stripped) << c.reply;
}

TEST(OnboardingArtifacts, GeneratedSkillChecks) {
  struct Case {
    const char* skill;
    const char* error;
  } cases[] = {
      {" \n ", "模型返回的 writing-style 技能为空"},
      {"# Brand Voice\n---", "模型返回的 writing-style 技能缺少 frontmatter"},
      {"---\na: b\n---\n# Other", "模型返回的 writing-style 技能缺少主标题"},
      {"\n---\n---\n## Writing Style", nullptr},
      {"---\n---\n# Brand Voice", nullptr},
  };
  for (const Case& c : cases) {
    Status checked = check_generated_writing_style_skill(c.skill);
    if (c.error) EXPECT_EQ(checked.error(), c.error) << c.skill;
    else EXPECT_TRUE(checked.ok()) << c.skill;
  }
}

}  // namespace
}  // namespace zarvo
