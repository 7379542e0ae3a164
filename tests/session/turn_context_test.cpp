// The turn context pass and its blocks: who speaks, what the user pointed
// at, the subagent overlay and the context line of this host.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "agent/turn_context.h"
#include "app_state/store_access.h"
#include "helpers/prompt_resources.h"
#include "records/advisor_record.h"
#include "records/chat_records.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

constexpr const char* kLinuxFields =
    "host_os=linux; path_style=posix; path_separator=/; shell_hint=bash; exe_suffix=; line_ending=lf";

std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  while (true) {
    size_t end = text.find('\n', start);
    out.push_back(text.substr(start, end == std::string::npos ? std::string::npos : end - start));
    if (end == std::string::npos) return out;
    start = end + 1;
  }
}

bool has_line(const std::string& text, const std::string& line) {
  for (const std::string& l : lines_of(text))
    if (l == line) return true;
  return false;
}

TEST(TurnContext, WithoutSessionEverythingIsEmptyAndTheHostIsThisOne) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  auto context = turn_context_line(*state, std::nullopt, "chat");
  ASSERT_TRUE(context.ok());
  EXPECT_EQ(context.value().context_line, std::string("runtime_mode=chat; ") + kLinuxFields);
  EXPECT_EQ(context.value().host_environment, host_environment_prompt(current_host_environment()));
  EXPECT_EQ(context.value().host_environment.find("windows"), std::string::npos);
  EXPECT_EQ(context.value().skills_section, "No specialized skills are currently available in this runtime.");
  for (const std::string* block :
       {&context.value().active_speaker, &context.value().explicit_asset_refs, &context.value().explicit_knowledge_refs,
        &context.value().subagent_role_overlay, &context.value().active_media_task})
    EXPECT_EQ(*block, "");
  EXPECT_FALSE(context.value().member_speaker_active);
}

TEST(TurnContext, SubagentRoleJoinsTheLineOnlyForTheTrueFlag) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  ASSERT_TRUE(testing::add_chat_session(*state, "s-1", Json{{"isSubagentSession", true}, {"roleId", " writer "}}));
  ASSERT_TRUE(testing::add_chat_session(*state, "s-2", Json{{"isSubagentSession", "true"}, {"roleId", "writer"}}));
  auto first = turn_context_line(*state, std::string("s-1"), "team");
  auto second = turn_context_line(*state, std::string("s-2"), "team");
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_EQ(first.value().context_line, std::string("runtime_mode=team; ") + kLinuxFields + "; subagent_role=writer");
  EXPECT_NE(first.value().subagent_role_overlay, "");
  EXPECT_EQ(second.value().context_line, std::string("runtime_mode=team; ") + kLinuxFields);
  EXPECT_EQ(second.value().subagent_role_overlay, "");
}

TEST(TurnContext, MemberOverlayDropsMemberSkillKeysOnlyWhenTheFeatureIsOff) {
  Json metadata{{"memberSkillRef", "skill://m"}, {"skills", Json::array({"a"})}, {"advisorId", "a1"}};
  EXPECT_FALSE(member_runtime_overlay(Json::object(), &metadata));
  Json off{{"featureFlags", {{"member_runtime_overlay", false}}}};
  auto replaced = member_runtime_overlay(off, &metadata);
  ASSERT_TRUE(replaced);
  EXPECT_EQ(*replaced, (Json{{"advisorId", "a1"}}));
  Json no_ref{{"skills", Json::array()}};
  EXPECT_FALSE(member_runtime_overlay(off, &no_ref));
}

TEST(TurnContext, MemberSpeakerFlag) {
  struct Case {
    Json metadata;
    bool want;
  } cases[] = {{Json{{"activeSpeaker", {{"type", "member"}}}}, true},
               {Json{{"activeSpeaker", {{"type", "Member"}}}}, false},
               {Json{{"memberMentionMode", "single-turn"}}, true},
               {Json{{"memberMentionMode", "single"}}, false},
               {Json::array(), false}};
  for (const Case& c : cases) EXPECT_EQ(member_speaker_active(&c.metadata), c.want) << c.metadata.dump();
  EXPECT_FALSE(member_speaker_active(nullptr));
}

TEST(TurnContext, ActiveSpeakerBlock) {
  AdvisorRecord plain;
  plain.id = "adv-7";
  plain.name = "Ada";
  plain.system_prompt = std::string(3100, 'p');
  std::vector<AdvisorRecord> advisors = {plain};

  Json no_id{{"activeSpeaker", {{"type", "member"}}}};
  EXPECT_EQ(active_speaker_context_block(&no_id, advisors), "");
  EXPECT_TRUE(member_speaker_active(&no_id));

  Json discussion{{"contextType", "advisor-discussion"}, {"contextId", "adv-7"}};
  std::string block = active_speaker_context_block(&discussion, advisors);
  EXPECT_TRUE(has_line(block, "- You are currently answering as: Ada (adv-7)")) << block;
  EXPECT_TRUE(has_line(block, "- Advisor knowledge root: advisors/adv-7/knowledge"));
  EXPECT_TRUE(has_line(block, "保持该成员在团队中的专业视角。"));
  EXPECT_TRUE(has_line(block, "- Member skill ref: (none)"));
  EXPECT_TRUE(has_line(block, std::string(2999, 'p') + "…"));
  EXPECT_EQ(block.back(), '.');

  Json speaker{{"activeSpeaker",
                {{"speakerId", "m-1"}, {"displayName", " Kim "}, {"personality", std::string(1900, 'x')}}},
               {"memberSkillRef", "skill://kim"}};
  block = active_speaker_context_block(&speaker, advisors);
  EXPECT_TRUE(has_line(block, "- You are currently answering as: Kim (m-1)"));
  EXPECT_TRUE(has_line(block, std::string(1799, 'x') + "…"));
  EXPECT_TRUE(has_line(block, "以该成员身份回答，优先结合绑定知识库，不确定时明确说明。"));
  EXPECT_TRUE(has_line(block, "- Member skill ref: skill://kim"));

  Json blank_id{{"activeSpeaker", {{"speakerId", "  "}}}, {"advisorId", "adv-7"}};
  EXPECT_EQ(active_speaker_context_block(&blank_id, advisors), "");
}

TEST(TurnContext, ExplicitAssetReferences) {
  auto refs_of = [](int count, int missing_id_at) {
    Json refs = Json::array();
    for (int i = 1; i <= count; ++i)
      refs.push_back(i == missing_id_at ? Json{{"name", "n"}} : Json{{"id", "a" + std::to_string(i)}, {"name", "n"}});
    return Json{{"explicitAssetRefs", refs}};
  };
  auto numbered = [](const std::string& block) {
    int count = 0;
    for (const std::string& line : lines_of(block))
      if (!line.empty() && line[0] >= '1' && line[0] <= '9') ++count;
    return count;
  };
  Json fifteen = refs_of(15, 0);
  std::string block = explicit_asset_refs_block(&fifteen);
  EXPECT_EQ(numbered(block), 12);
  EXPECT_TRUE(has_line(block, "12. name: n; id: a12"));
  Json gap = refs_of(12, 3);
  block = explicit_asset_refs_block(&gap);
  EXPECT_EQ(numbered(block), 11);
  EXPECT_TRUE(has_line(block, "11. name: n; id: a12"));

  Json numeric_name{{"explicitAssetRefs", Json::array({Json{{"assetId", " x "}, {"name", 42}, {"title", "T"}}})}};
  EXPECT_TRUE(has_line(explicit_asset_refs_block(&numeric_name), "1. name: 未命名资产; id: x"));
  Json title_only{{"explicitAssetRefs", Json::array({Json{{"id", "x"}, {"title", " T "}}})}};
  EXPECT_TRUE(has_line(explicit_asset_refs_block(&title_only), "1. name: T; id: x"));
  Json none_valid{{"explicitAssetRefs", Json::array({Json{{"id", 5}}, Json{{"id", " "}}, "a"})}};
  EXPECT_EQ(explicit_asset_refs_block(&none_valid), "");
}

TEST(TurnContext, ExplicitKnowledgeReferences) {
  Json folder_only{
      {"explicitKnowledgeRefs",
       Json::array({Json{{"knowledgeId", "k1"}, {"folderPath", " /w/k1 "}, {"summary", std::string(950, 's')}},
                    Json{{"title", 7}, {"sourceUrl", "https://e.test/x"}}})}};
  std::string block = explicit_knowledge_refs_block(&folder_only);
  EXPECT_TRUE(has_line(block, "1. title: 未命名内容; id: k1; kind: ")) << block;
  EXPECT_TRUE(has_line(block, "   primaryPath: /w/k1"));
  EXPECT_TRUE(has_line(block, "   contentFolderPath: /w/k1; rootPath: "));
  EXPECT_TRUE(has_line(block, "   summary: " + std::string(899, 's') + "…"));
  EXPECT_TRUE(has_line(block, "2. title: 未命名内容; id: ; kind: "));
  EXPECT_TRUE(has_line(block, "   sourceUrl: https://e.test/x"));
  Json both{{"explicitKnowledgeRefs", Json::array({Json{{"folderPath", "f"}, {"rootPath", "r"}}})}};
  EXPECT_TRUE(has_line(explicit_knowledge_refs_block(&both), "   primaryPath: r"));
  Json empty{{"explicitKnowledgeRefs", Json::array()}};
  EXPECT_EQ(explicit_knowledge_refs_block(&empty), "");
}

TEST(TurnContext, SubagentOverlay) {
  Json metadata{{"isSubagentSession", true},
                {"allowedTools", Json::array({"Read", "Write"})},
                {"subagentRoleDirective", " Do it. "}};
  std::string block = subagent_role_overlay_block(&metadata);
  EXPECT_TRUE(has_line(block, "- roleId: subagent"));
  EXPECT_TRUE(has_line(block, "- purpose: "));
  EXPECT_TRUE(has_line(block, "- allowedTools: [\"Read\",\"Write\"]"));
  EXPECT_TRUE(has_line(block, "Role directive:"));
  EXPECT_TRUE(has_line(block, "Do it."));
  EXPECT_FALSE(has_line(block, "Additional child-runtime constraints:"));
  Json no_tools{{"isSubagentSession", true}};
  EXPECT_TRUE(has_line(subagent_role_overlay_block(&no_tools), "- allowedTools: []"));
}

}  // namespace
}  // namespace zarvo
