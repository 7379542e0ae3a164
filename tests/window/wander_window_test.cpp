// The Wander view in the real window under Xvfb: three planted notes drawn
// at random with their readiness, a run followed to its saved idea, and the
// history listing it.
#include <gtest/gtest.h>

#include "app_state/app_store.h"
#include "support/fake_provider.h"
#include "support/official_chat_store.h"
#include "support/temp_env.h"
#include "support/window_harness.h"

namespace zarvo {
namespace {

constexpr const char* kAnswer =
    R"({"content_direction":"写给新手卖家的定价小实验","thinking_process":["母版选择：笔记一","细节灵感：评论","收敛判断：小实验"],)"
    R"("topic":{"title":"三块钱的差价","connections":[1,2]},)"
    R"("direction_frame":{"target_reader":"新手卖家","core_tension":"怕贵又怕亏","angle":"小实验","material_entry":"一条评论"}})";

TEST(WanderWindow, DrawsRunsAndKeepsTheIdea) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  testing::FakeProvider provider;
  testing::write_official_chat_store(env, provider, [](AppStore& store) {
    const char* titles[] = {"定价心得", "评论区的吐槽", "开店第一周"};
    for (int i = 0; i < 3; ++i) {
      KnowledgeNoteRecord note;
      note.id = "note-" + std::to_string(i + 1);
      note.title = titles[i];
      note.content = "关于小店定价的笔记";
      store.knowledge_notes.push_back(note);
    }
  });
  provider.script({testing::FakeReply::json(testing::openai_json_answer(kAnswer))});

  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=wander");
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  const Json& result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  const std::string line = run.line;
  EXPECT_EQ(result["bridge"], true) << line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the Wander view is not checked";
  EXPECT_EQ(result["cards"], 3) << line;
  EXPECT_EQ(result["badges"], Json::array({"未索引", "未索引", "未索引"})) << line;
  EXPECT_EQ(result["steps"], Json::array({"选择随机素材", "构建上下文", "保存结果"})) << line;
  EXPECT_EQ(result["title"], "三块钱的差价") << line;
  EXPECT_EQ(result["readerShown"], "新手卖家") << line;
  EXPECT_EQ(result["history"], 1) << line;
  EXPECT_TRUE(result["error"].is_null()) << line;
}

}  // namespace
}  // namespace zarvo
