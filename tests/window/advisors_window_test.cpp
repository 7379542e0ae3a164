// The Advisors view in the real window under Xvfb: a member made from a
// template, a folder of notes imported into its knowledge, a second
// distillation's candidate read with its diff and published, and the member
// skill evaluated.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>
#include <set>

#include "app_state/app_store.h"
#include "app_state/store_load.h"
#include "support/temp_env.h"
#include "support/window_harness.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

TEST(AdvisorsWindow, MemberFromTemplateKnowledgeAndPublishedSkill) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  const fs::path notes = env.root() / "notes";
  testing::write_file(notes / "b.md", "第二份笔记：标题要让读者一眼看到收益，再给出证据和步骤。\n");
  testing::write_file(notes / "a.md", "第一份笔记：选题从读者的真实问题出发，先写结论，再写理由，最后给出行动建议。\n");
  const fs::path workspace = env.home() / ".zarvo" / "spaces" / "default";
  testing::write_file(workspace / "advisor-test.json", Json{{"folder", notes.string()}}.dump());
  testing::write_file(env.app_data() / "zarvo-state.json", record_text(testing::initial_local_store()));

  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=advisors");
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  const std::string line = run.line;
  EXPECT_EQ(result["bridge"], true) << line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the Advisors view is not checked";
  EXPECT_EQ(result["pathsRead"], true) << line;
  EXPECT_EQ(result["templateShown"], true) << line;
  EXPECT_EQ(result["created"], "内容主编") << line;
  // The template's emoji is kept as the member's avatar; the row draws the
  // name's first character, which needs no emoji font.
  EXPECT_EQ(result["avatarKept"], "✍️") << line;
  EXPECT_EQ(result["avatarShown"], "内") << line;
  // The editor's avatar field draws the same character and holds no emoji
  // to show as a missing glyph; the system prompt box spans the editor.
  EXPECT_EQ(result["avatarFieldShown"], "内") << line;
  EXPECT_EQ(result["avatarFieldInput"], "") << line;
  ASSERT_TRUE(result["promptShare"].is_number()) << line;
  EXPECT_GT(result["promptShare"].get<double>(), 0.8) << line;
  EXPECT_NE(result["statusAfterCreate"].get<std::string>().find("已就绪"), std::string::npos) << line;
  EXPECT_EQ(result["importOk"], true) << line;
  ASSERT_EQ(result["files"].size(), 2u) << line;
  EXPECT_TRUE(result["files"][0].get<std::string>().ends_with("-a.md")) << line;
  EXPECT_EQ(result["knowledgeHeading"], "知识文件（2）") << line;
  ASSERT_TRUE(result["candidate"].is_string()) << line;
  EXPECT_TRUE(result["candidate"].get<std::string>().starts_with("member-skill-v1-")) << line;
  // The version reads as its number and local time, not its id.
  ASSERT_TRUE(result["candidateShown"].is_string()) << line;
  EXPECT_TRUE(std::regex_match(result["candidateShown"].get<std::string>(),
                               std::regex("第 1 版 · \\d{4}/\\d{1,2}/\\d{1,2} \\d{2}:\\d{2}:\\d{2}")))
      << line;
  EXPECT_EQ(result["diffShown"], true) << line;
  // The diff's version and source lines read as the person's words: no
  // version id, no event name, no key=value record.
  ASSERT_TRUE(result["diffLines"].is_array() && !result["diffLines"].empty()) << line;
  for (const auto& diff_line : result["diffLines"]) {
    const std::string shown = diff_line.get<std::string>();
    EXPECT_EQ(shown.find("member-skill-v"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("sourceEvent"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("enqueue-distillation"), std::string::npos) << shown;
    EXPECT_EQ(shown.find("knowledgeFiles="), std::string::npos) << shown;
  }
  EXPECT_EQ(result["skillNotice"].get<std::string>().find("member-skill-v"), std::string::npos) << line;
  EXPECT_EQ(result["published"], result["candidate"]) << line;
  EXPECT_EQ(result["score"], "100") << line;
  EXPECT_EQ(result["memberSkillName"], result["created"].get<std::string>() + " · 成员技能") << line;
  // Every template is named in the window's language.
  EXPECT_EQ(result["reviewerTemplate"], "产品评审官 · 产品") << line;
  ASSERT_TRUE(result["createdNotice"].is_string()) << line;
  EXPECT_EQ(result["createdNotice"].get<std::string>().rfind("已创建成员", 0), 0u) << line;
  // After a round trip through a new space the member is there again, and
  // what was said when it was made is not.
  EXPECT_EQ(result["switchedAway"], true) << line;
  EXPECT_EQ(result["switchedBack"], true) << line;
  EXPECT_EQ(result["membersAfterRoundTrip"], 1) << line;
  EXPECT_TRUE(result["mainNoticeAfterRoundTrip"].is_null()) << line;
}

// A member's skill stays switched on through a new space: made in 智囊团,
// then 新建 → 创建空间 and back to 默认空间 (and again through 品牌 → 初始化
// → 确认并切换到新空间), 技能 still shows it on and not new; switched off
// there, the member says so instead of 已就绪.
TEST(AdvisorsWindow, MemberSkillKeepsItsSwitchThroughANewSpace) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  testing::write_file(env.app_data() / "zarvo-state.json", record_text(testing::initial_local_store()));

  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=member-skills-spaces");
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  const std::string line = run.line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build";
  EXPECT_NE(result["statusBefore"].get<std::string>().find("已就绪"), std::string::npos) << line;
  EXPECT_EQ(result["rowBefore"]["switch"], "已启用") << line;
  EXPECT_EQ(result["rowBefore"]["newMark"], false) << line;
  EXPECT_EQ(result["newSpaceEntered"], true) << line;
  // The new space lists its own skills, not the default space's member's.
  EXPECT_EQ(result["rowInNewSpace"], false) << line;
  EXPECT_EQ(result["backInDefault"], true) << line;
  EXPECT_EQ(result["rowAfter"]["switch"], "已启用") << line;
  EXPECT_EQ(result["rowAfter"]["newMark"], false) << line;
  EXPECT_EQ(result["markAfter"], "已就绪") << line;
  EXPECT_EQ(result["brandSpaceEntered"], true) << line;
  EXPECT_EQ(result["rowAfterBrand"]["switch"], "已启用") << line;
  EXPECT_EQ(result["rowAfterBrand"]["newMark"], false) << line;
  EXPECT_EQ(result["switchedOff"], true) << line;
  ASSERT_TRUE(result["statusWhenOff"].is_string()) << line;
  EXPECT_TRUE(result["statusWhenOff"].get<std::string>().starts_with("状态：已关闭（在“技能”中启用）")) << line;
  EXPECT_EQ(result["markWhenOff"], "已关闭（在“技能”中启用）") << line;

  // Before it was switched off by hand, the round trip kept it on: the store
  // holds it off now only by the person's switch, and never as new.
  AppStore saved = load_app_store(env.app_data() / "zarvo-state.json");
  const SkillRecord* member = nullptr;
  for (const SkillRecord& skill : saved.skills)
    if (skill.name.rfind("member-", 0) == 0) member = &skill;
  ASSERT_NE(member, nullptr) << line;
  EXPECT_EQ(member->disabled, true);
  EXPECT_FALSE(member->newly_found.value_or(false));
}

// Member and built-in skills in the person's words: two members made from
// one template go by names of their own, each member skill says whose it is
// as 智囊团 does (the file keeps its own text), and a built-in skill goes by
// what it does, marked 内置 once; 智囊团 speaks of updating a member's skill.
TEST(AdvisorsWindow, MemberAndBuiltInSkillsReadInThePersonsWords) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  testing::write_file(env.app_data() / "zarvo-state.json", record_text(testing::initial_local_store()));
  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=skill-words");
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  const std::string line = run.line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build";
  EXPECT_EQ(result["step"], "done") << line;
  ASSERT_TRUE(result["members"].is_array() && result["members"].size() == 2) << line;
  EXPECT_NE(result["members"][0], result["members"][1]) << line;
  EXPECT_EQ(result.value("advisorsWords", "").find("蒸馏"), std::string::npos) << line;

  ASSERT_TRUE(result["memberSkills"].is_array() && result["memberSkills"].size() == 2) << line;
  std::set<std::string> names;
  for (const Json& skill : result["memberSkills"]) {
    const std::string name = skill.value("name", "");
    names.insert(name);
    const std::string member = name.substr(0, name.rfind(" · 成员技能"));
    EXPECT_EQ(name, member + " · 成员技能") << line;
    const std::string description = skill.value("description", "");
    EXPECT_EQ(description.rfind("智囊团成员「" + member + "」的成员技能", 0), 0u) << line;
    EXPECT_EQ(description.find("Velmora"), std::string::npos) << line;
    EXPECT_EQ(description.find("蒸馏"), std::string::npos) << line;
  }
  EXPECT_EQ(names.size(), 2u) << line;

  // The built-in skills by what they do, each marked 内置 once.
  ASSERT_TRUE(result["builtinSkills"].is_array()) << line;
  std::set<std::string> builtin;
  for (const Json& skill : result["builtinSkills"]) {
    builtin.insert(skill.value("name", ""));
    EXPECT_EQ(std::count(skill["marks"].begin(), skill["marks"].end(), Json("内置")), 1) << line;
  }
  EXPECT_EQ(builtin, (std::set<std::string>{"漫步选题", "小红书标题"})) << line;

  // A skill's pane says where it applies, which tools it may use and when it
  // is active in words; the keys stay in the file.
  const Json& member = result["memberPane"];
  ASSERT_TRUE(member["settings"].is_array()) << line;
  EXPECT_EQ(member["settings"], Json::array({"适用场景：团队协作、智囊团讨论、漫步、Torvane", "可用工具：只用应用资源",
                                             "何时生效：需要时由你或对话激活，激活后在整个会话中生效"}))
      << line;
  const Json& wander = result["wanderPane"];
  ASSERT_TRUE(wander["settings"].is_array()) << line;
  EXPECT_EQ(wander["settings"][0], "适用场景：漫步") << line;
  for (const Json* pane : {&member, &wander}) {
    const std::string words = pane->value("words", "");
    for (const char* raw :
         {"allowedRuntimeModes", "allowedTools", "hookMode", "activationScope", "contextNote", "metadata", "likes"})
      EXPECT_EQ(words.find(raw), std::string::npos) << raw << " in " << words;
  }
  EXPECT_NE(wander.value("words", "").find("点赞最高"), std::string::npos) << line;
}

}  // namespace
}  // namespace zarvo
