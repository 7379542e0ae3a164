// The built-in role catalogue: exact lookup, the fallback role and the note
// team's prompt frame.
#include <gtest/gtest.h>

#include "json/json_write.h"
#include "agent_runs/team_roles.h"

namespace zarvo {
namespace {

TEST(BuiltinRoleDefinition, FindsEveryCatalogueIdExactly) {
  const std::pair<const char*, const char*> ids[] = {
      {"planner", "你是任务规划者"},
      {"researcher", "你是研究代理"},
      {"copywriter", "你是写作代理"},
      {"reviewer", "你是质量评审代理"},
      {"image-director", "你是图像策略代理"},
      {"video-director", "你是视频导演"},
      {"audio-director", "你是音频导演"},
      {"research_agent", "你是 临时创作团队的 Research Agent。"},
      {"insight_agent", "你是 临时创作团队的 Insight Agent。"},
      {"script_agent", "你是 临时创作团队的 Script Agent。"},
      {"storyboard_agent", "你是 临时创作团队的 Storyboard Agent。"},
      {"media_agent", "你是 临时创作团队的 Media Agent。"},
      {"editor_agent", "你是 临时创作团队的 Editor Agent。"},
      {"review_agent", "你是 临时创作团队的 Review Agent。"},
      {"publish_agent", "你是 临时创作团队的 Publish Agent。"},
      {"topic_agent", "你是 Zarvo 小红书团队的 Topic Agent。\n"},
      {"note_architect_agent", "你是 Zarvo 小红书团队的 Note Architect Agent。\n"},
      {"copy_agent", "你是 Zarvo 小红书团队的 Copy Agent。\n"},
      {"visual_director_agent", "你是 Zarvo 小红书团队的 Visual Director Agent。\n"},
      {"image_agent", "你是 Zarvo 小红书团队的 Image Agent。\n"},
      {"layout_agent", "你是 Zarvo 小红书团队的 Layout Agent。\n"},
      {"compliance_agent", "你是 Zarvo 小红书团队的 Compliance Agent。\n"},
  };
  for (const auto& [id, prompt_head] : ids) {
    RuntimeSubagentRoleSpec spec = builtin_role_definition(id);
    EXPECT_EQ(spec.role_id, id);
    EXPECT_TRUE(spec.system_prompt.starts_with(prompt_head)) << id << ": " << spec.system_prompt;
    EXPECT_FALSE(spec.purpose.empty() || spec.handoff_contract.empty() || spec.output_schema.empty()) << id;
  }
  RuntimeSubagentRoleSpec planner = builtin_role_definition("planner");
  EXPECT_EQ(planner.purpose, "负责拆解目标、确定阶段顺序、把任务转成明确执行步骤。");
  EXPECT_EQ(planner.handoff_contract, "把任务拆成可执行步骤，并给出下一角色所需最小输入。");
  EXPECT_EQ(planner.output_schema, "阶段计划、执行建议、关键依赖、保存策略");
  EXPECT_EQ(planner.system_prompt, "你是任务规划者，优先澄清目标、阶段、依赖和落盘动作，不要直接跳到模糊回答。");
  EXPECT_EQ(builtin_role_definition("review_agent").output_schema,
            "ReviewAgentOutput: qualityScore, blockingIssues[], suggestedPatches[], learningCandidates[]");
}

TEST(BuiltinRoleDefinition, AnyOtherIdYieldsTheFallback) {
  const RuntimeSubagentRoleSpec fallback = builtin_role_definition("ops-coordinator");
  EXPECT_EQ(fallback.role_id, "ops-coordinator");
  EXPECT_EQ(fallback.purpose, "负责后台任务、自动化、记忆维护和持续执行任务的推进。");
  EXPECT_EQ(fallback.system_prompt, "你是运行协调代理，负责长任务推进、自动化配置、状态检查、恢复和后台维护。");
  for (const char* id : {"Planner", " planner", "planner ", "", "writer", "image_director", "visual-director", "plan",
                         "plannerx", "PLANNER"})
    EXPECT_EQ(builtin_role_definition(id), fallback) << '"' << id << '"';
  EXPECT_EQ(builtin_role_definition(std::string_view("planner\0", 8)), fallback);
}

TEST(BuiltinRoleDefinition, NoteTeamPromptFrame) {
  const std::string prompt = builtin_role_definition("topic_agent").system_prompt;
  EXPECT_TRUE(prompt.starts_with(
      "你是 Zarvo 小红书团队的 Topic Agent。\n\n职责边界："
      "选择小红书选题、爆点、人群痛点、搜索关键词和笔记类型；不写完整正文，不做图片执行。\n\n工作原则：\n"));
  EXPECT_NE(prompt.find("\n\n输出：严格 JSON，仅包含 summary, artifact, handoff, risks, issues, approved, "
                        "learningCandidates。artifact 必须符合 XhsTopicBrief。\n\n角色细则：\n- recommendedFormat"),
            std::string::npos);
  EXPECT_TRUE(prompt.ends_with("\n- reason 必须解释为什么这个选题适合当前 creator、platform 和 contentFormat。"));
  EXPECT_EQ(std::count(prompt.begin(), prompt.end(), '\n'), 19);
  EXPECT_EQ(compose_role_system_prompt("L", "B", "C", {"1", "2", "3", "4"}).substr(0, 40),
            std::string("你是 Zarvo 小红书团队的 L。\n\n职责边界：B").substr(0, 40));
}

TEST(BuiltinRoleDefinition, FreshTextsAndTheFiveJsonKeys) {
  RuntimeSubagentRoleSpec first = builtin_role_definition("reviewer");
  first.purpose = "changed";
  EXPECT_EQ(builtin_role_definition("reviewer").purpose, "负责校验结果是否符合需求、是否保存、是否存在幻觉或遗漏。");
  Json value = record_to_value(builtin_role_definition("copywriter"));
  ASSERT_TRUE(value.is_object());
  EXPECT_EQ(value.size(), 5u);
  for (const char* key : {"roleId", "purpose", "handoffContract", "outputSchema", "systemPrompt"})
    EXPECT_TRUE(value.at(key).is_string()) << key;
}

}  // namespace
}  // namespace zarvo
