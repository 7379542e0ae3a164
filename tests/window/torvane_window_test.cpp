// The Torvane view in the real window under Xvfb: the ten-step form filled
// and saved, 生成档案 showing the summary of the synthesis the scripted model
// answered, Soul.md edited and read back, and the runner tab's status and
// orchestration preview.
#include <gtest/gtest.h>

#include <regex>

#include "app_state/app_store.h"
#include "app_state/workspace.h"
#include "core/atomic_file.h"
#include "support/fake_provider.h"
#include "support/official_chat_store.h"
#include "support/temp_env.h"
#include "support/window_harness.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

TEST(TorvaneWindow, ProfileFormSynthesisAndSoulEdit) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  testing::FakeProvider provider;
  provider.script({testing::openai_text_reply("- 直接给结论"),
                   testing::openai_text_reply("# BrandProfile.md\n\n- 咖啡"),
                   testing::openai_text_reply("---\ndescription: 品牌表达\n---\n# Brand Voice\n\n- 说人话")});
  testing::write_official_chat_store(env, provider);
  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=torvane", 150);
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  const std::string line = run.line;
  EXPECT_EQ(result["bridge"], true) << line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the Torvane view is not checked";
  Json& t = result["torvane"];
  EXPECT_EQ(t["statusBefore"], "首次设定尚未完成") << line;
  ASSERT_EQ(t["steps"].size(), 9u) << line;
  EXPECT_EQ(t["steps"][0], "经营重心") << line;
  EXPECT_EQ(t["lastStep"], "风格初始化（第 10/10 步）") << line;
  EXPECT_EQ(t["headline"], "商业优先，人设与品牌平衡，框架与故事平衡") << line;
  EXPECT_EQ(t["chips"][0], "内容 20 / 商业 80") << line;
  EXPECT_EQ(t["statusAfter"], "首次设定已完成") << line;
  // The brand profile template keeps its English field names in the file;
  // the window reads them in Chinese.
  ASSERT_TRUE(t["brandProfileBefore"].is_string()) << line;
  const std::string brand_shown = t["brandProfileBefore"].get<std::string>();
  EXPECT_NE(brand_shown.find("## 视觉与视频风格\n- 画面观感：（待填写）"), std::string::npos) << brand_shown;
  EXPECT_NE(brand_shown.find("- 主要商品：（待填写）"), std::string::npos) << brand_shown;
  EXPECT_EQ(brand_shown.find("Main Products"), std::string::npos) << brand_shown;
  // identity.md and Agent.md name the product as the person knows it, and
  // identity.md's time reads as a local time.
  ASSERT_TRUE(t["identityShown"].is_string()) << line;
  const std::string identity = t["identityShown"].get<std::string>();
  EXPECT_NE(identity.find("- 名称：Ovanta"), std::string::npos) << identity;
  EXPECT_TRUE(std::regex_search(identity, std::regex(R"(- 更新于：\d{4}/\d{1,2}/\d{1,2} \d{1,2}:\d{2}:\d{2})")))
      << identity;
  EXPECT_EQ(identity.find("UpdatedAt"), std::string::npos) << identity;
  EXPECT_EQ(identity.find("Zarvo"), std::string::npos) << identity;
  ASSERT_TRUE(t["agentShown"].is_string()) << line;
  const std::string agent = t["agentShown"].get<std::string>();
  EXPECT_NE(agent.find("你是 Ovanta"), std::string::npos) << agent;
  EXPECT_EQ(agent.find("Zarvo"), std::string::npos) << agent;
  // Setup done: the onboarding box asks nothing more.
  EXPECT_EQ(t["onboardingInput"], false) << line;
  ASSERT_TRUE(t["onboardingNote"].is_string()) << line;
  EXPECT_NE(t["onboardingNote"].get<std::string>().find("首次设定已完成"), std::string::npos) << line;
  EXPECT_EQ(t["soulAfterSynthesis"], "# Soul.md\n\n- 直接给结论") << line;
  EXPECT_EQ(t["soulEdited"], "# Soul.md\n\n窗口里改过的协作方式") << line;
  EXPECT_EQ(t["docsNotice"], "已保存 Soul.md") << line;
  EXPECT_EQ(t["planSteps"].size(), 11u) << line;
  AppStore store = testing::initial_local_store();
  fs::path profile = active_space_workspace_root(store.settings, store.active_space_id).value() / "torvane" / "profile";
  EXPECT_EQ(read_file_text(profile / "Soul.md").value_or(""), "# Soul.md\n\n窗口里改过的协作方式");
}

}  // namespace
}  // namespace zarvo
