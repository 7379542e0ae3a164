// The skills section of the runtime prompt and the prompt's size report.
#include <gtest/gtest.h>

#include "skills/skill_context.h"

namespace zarvo {
namespace {

TEST(SkillContext, SectionWithAndWithoutSkills) {
  SkillContext none{.prompt_prefix = "P", .prompt_suffix = "S", .context_note = "N"};
  SkillsPromptSection section = format_skills_prompt_section(none);
  EXPECT_EQ(section.section, "No specialized skills are currently available in this runtime.");
  EXPECT_EQ(section.prompt_prefix, "P");
  EXPECT_EQ(section.prompt_suffix, "S");
  EXPECT_EQ(section.context_note, "N");
  SkillContext two{.active_skills = {{"a", " body "}, {"b", ""}}};
  EXPECT_EQ(format_skills_prompt_section(two).section, "Active skills:\n\n### a\nbody\n\n### b");
  EXPECT_TRUE(build_skill_context({}, "chat", nullptr, {}).active_skills.empty());
}

TEST(SkillContext, SummaryCountsLinesAndCharacters) {
  RuntimeContextBundleSummary s = build_context_bundle_summary(ContextBundleParts{
      .runtime_mode = "team",
      .available_tools = "Read\n \nWrite\r\n\u3000\nbash",
      .active_skill_count = 2,
      .context_line = "模式",
      .host_environment = "ab",
      .active_speaker = "",
      .memory_section = std::string("记忆x"),
      .asset_note = "n",
      .skill_prefix = " p ",
      .skill_suffix = "s",
      .final_prompt = "全部"});
  RuntimeContextBundleSummary want{.runtime_mode = "team",
                                   .tool_count = 3,
                                   .active_skill_count = 2,
                                   .project_context_chars = 2,
                                   .host_context_chars = 2,
                                   .advisor_context_chars = 0,
                                   .memory_chars = 3,
                                   .subjects_chars = 1,
                                   .prompt_prefix_chars = 3,
                                   .prompt_suffix_chars = 1,
                                   .final_prompt_chars = 2};
  EXPECT_EQ(s, want);
  EXPECT_EQ(build_context_bundle_summary(ContextBundleParts{}).memory_chars, 0);
  EXPECT_EQ(build_context_bundle_summary(ContextBundleParts{.available_tools = ""}).tool_count, 0);
}

}  // namespace
}  // namespace zarvo
