// The memory view in the real window under Xvfb, with the scripted model
// answering the maintenance pass: memories added through the form, one
// found by a word with its score and reasons, the other edited, then deleted
// after the confirmation (it moves to the archived list with its history),
// the maintenance run busy until the model answered, and the index rebuilt.
#include <gtest/gtest.h>

#include <chrono>

#include "support/chat_model_store.h"
#include "support/fake_provider.h"
#include "support/temp_env.h"
#include "support/window_harness.h"

namespace zarvo {
namespace {

TEST(MemoryWindow, AddsSearchesEditsDeletesAndRunsTheMaintenance) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  testing::FakeProvider provider;
  // A slow answer, so the view is seen busy while the pass waits for it.
  testing::FakeReply answer =
      testing::FakeReply::json(testing::openai_json_answer(R"({"summary":"已合并重复记忆","actions":[]})"));
  answer.chunk_delay = std::chrono::milliseconds(800);
  provider.script({answer});
  provider.answer_only("/v1/chat/completions");
  testing::write_chat_model_store(env, {.endpoint = provider.base_url(), .api_key = "k", .model = "m"});

  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=memory");
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  const std::string& line = run.line;
  EXPECT_EQ(result["bridge"], true) << line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the memory view is not checked";

  EXPECT_EQ(result["step"], "done") << line;
  EXPECT_EQ(result["addedCamping"], true) << line;
  EXPECT_EQ(result["addedCoffee"], true) << line;
  EXPECT_EQ(result["formNotice"], "已添加记忆") << line;
  EXPECT_EQ(result["activeCount"], 2) << line;
  // The form shows the default type and scope in the person's words and
  // stores the same values as before.
  EXPECT_EQ(result["formType"], "通用") << line;
  EXPECT_EQ(result["formScope"], "个人") << line;
  EXPECT_EQ(result["storedKinds"], Json::parse(R"([["general","user"],["general","user"]])")) << line;
  EXPECT_EQ(result["searchHits"], Json::array({"我喜欢周末去露营"})) << line;
  ASSERT_TRUE(result["searchScore"].is_string()) << line;
  EXPECT_EQ(result["searchScore"].get<std::string>().rfind("得分 ", 0), 0u) << line;
  // Why it matched, and the maintenance that has not run, in the window's words.
  EXPECT_EQ(result["searchReasons"], "匹配 关键词") << line;
  EXPECT_EQ(result["summaryBefore"], "尚未整理过") << line;
  EXPECT_EQ(result["coffeeListed"], true) << line;
  EXPECT_EQ(result["editing"], "编辑记忆") << line;
  EXPECT_EQ(result["edited"], true) << line;
  EXPECT_EQ(result["confirmText"].get<std::string>().rfind("确定删除这条记忆？", 0), 0u) << line;
  EXPECT_EQ(result["deletedBeforeConfirm"], false) << line;
  EXPECT_EQ(result["deleted"], true) << line;
  EXPECT_EQ(result["archivedTab"], "已归档（1）") << line;
  EXPECT_NE(result["archivedReason"].get<std::string>().find("manual-delete"), std::string::npos) << line;
  EXPECT_EQ(result["history"], Json::array({"归档", "修改", "新增"})) << line;
  EXPECT_EQ(result["busyLabel"], true) << line;
  EXPECT_EQ(result["idleAgain"], true) << line;
  EXPECT_EQ(result["maintenanceNotice"], "整理完成：新增或修改 0 条，归档 0 条，删除 0 条") << line;
  EXPECT_EQ(result["summary"], "已合并重复记忆") << line;
  EXPECT_EQ(result["pending"], "0 条") << line;
  EXPECT_EQ(result["indexNotice"], "索引已重建") << line;
  EXPECT_NE(result["indexState"].get<std::string>().find("索引是最新的"), std::string::npos) << line;
  ASSERT_EQ(provider.requests().size(), 1u);
  EXPECT_NE(provider.requests()[0].body.find("早上喝黑咖啡"), std::string::npos);
}

}  // namespace
}  // namespace zarvo
