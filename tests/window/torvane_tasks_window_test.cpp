// The task center and the runner's control in the real window under Xvfb,
// with the scripted model: a daily task previewed, drafted, confirmed, run
// now and cancelled with a reason by clicks in 定时任务, and in Torvane's
// 运行器 tab the runner started (its background loops running), run once
// with the model's reply shown, and stopped.
#include <gtest/gtest.h>

#include "app_state/app_store.h"
#include "app_state/store_load.h"
#include "app_state/store_lists.h"
#include "support/fake_provider.h"
#include "support/official_chat_store.h"
#include "support/temp_env.h"
#include "support/window_harness.h"

namespace zarvo {
namespace {

TEST(TorvaneWindow, TasksDecidedRunAndCancelledByClicksAndTheRunnerStartedAndStopped) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  testing::FakeProvider provider;
  provider.script({testing::openai_text_reply("窗口里的巡检结论")});
  testing::write_official_chat_store(env, provider);
  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=torvane-tasks", 180);
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  const std::string& line = run.line;
  EXPECT_EQ(result["bridge"], true) << line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the task center is not checked";

  EXPECT_EQ(result["step"], "done") << line;
  EXPECT_EQ(result["previewed"], true) << line;
  EXPECT_EQ(result["verdict"], "可以创建") << line;
  ASSERT_TRUE(result["next"].is_string()) << line;
  EXPECT_EQ(result["next"].get<std::string>().rfind("下次运行：每天 07:30", 0), 0u) << line;
  EXPECT_EQ(result["drafted"], true) << line;
  EXPECT_EQ(result["draftTitle"], "窗口日报") << line;
  EXPECT_EQ(result["formNotice"], "草稿已创建，请在下方确认或放弃") << line;
  EXPECT_EQ(result["tasksBeforeConfirm"], 0) << line;
  EXPECT_EQ(result["confirmed"], true) << line;
  EXPECT_EQ(result["taskTitle"], "窗口日报") << line;
  EXPECT_EQ(result["taskEnabled"], "已启用") << line;
  EXPECT_EQ(result["runNotice"], "已开始运行：窗口日报") << line;
  EXPECT_EQ(result["latest"], "最近一次：成功") << line;
  // Once the run ended, its start is no longer announced; the task made is
  // no longer in the form.
  EXPECT_TRUE(result["runNoticeAfterRun"].is_null()) << line;
  EXPECT_TRUE(result["formNameAfterConfirm"].is_null() || result["formNameAfterConfirm"] == "") << line;
  // The form's notice that a draft waits below went with the draft.
  EXPECT_TRUE(result["formNoticeAfterConfirm"].is_null()) << line;
  EXPECT_TRUE(result["formNoticeAfterRun"].is_null()) << line;
  // 自动化 names the run by its task, what started it and what it saved.
  ASSERT_EQ(result["workItems"].size(), 1u) << line;
  EXPECT_EQ(result["workItems"][0]["title"], "窗口日报") << line;
  ASSERT_TRUE(result["workItems"][0]["info"].is_string()) << line;
  EXPECT_EQ(result["workItems"][0]["info"].get<std::string>().rfind("定时任务 · 已完成 · ", 0), 0u) << line;
  EXPECT_EQ(result["workItems"][0]["summary"], "Torvane 已运行完成，保存了运行日志") << line;
  EXPECT_EQ(result["cancelled"], true) << line;
  EXPECT_EQ(result["cancelNotice"], "已取消：窗口日报") << line;
  EXPECT_EQ(result["runnerBefore"], "已停止") << line;
  EXPECT_EQ(result["loopsBefore"], "未运行") << line;
  EXPECT_EQ(result["started"], true) << line;
  EXPECT_EQ(result["loopsStarted"], "运行中") << line;
  EXPECT_EQ(result["reply"], "窗口里的巡检结论") << line;
  EXPECT_EQ(result["stopped"], true) << line;
  EXPECT_EQ(result["loopsStopped"], "未运行") << line;

  // What the clicks left in the store: the task switched off with the reason,
  // no draft, the draft made by hand without a docket.
  AppStore store = load_app_store(env.app_data() / "zarvo-state.json");
  ASSERT_EQ(store.torvane_state.scheduled_tasks.size(), 1u);
  const TorvaneScheduledTaskRecord& task = store.torvane_state.scheduled_tasks[0];
  EXPECT_FALSE(task.enabled);
  EXPECT_EQ(task.last_error, "窗口里不再需要");
  EXPECT_EQ(task.last_result, "success");
  const auto& definitions = store_list<TorvaneJobDefinitionRecord>(store);
  ASSERT_EQ(definitions.size(), 1u);
  EXPECT_FALSE(definitions[0].requires_confirmation);
  EXPECT_EQ(definitions[0].created_by, "torvane-task-center");
  EXPECT_TRUE(store.review_dockets.empty());
  EXPECT_FALSE(store.torvane_state.enabled);
}

}  // namespace
}  // namespace zarvo
