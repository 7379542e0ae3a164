// The 定时任务 view in the real window under Xvfb, on a home with one job
// (its runner off, so nothing runs by itself) and a dead-lettered run: the
// job listed with its next run, its history opened and filtered to the dead
// letter, and a retry of the dead-lettered run seen as a new queued run.
#include <gtest/gtest.h>

#include "app_state/app_store.h"
#include "helpers/time_ids.h"
#include "support/temp_env.h"
#include "support/window_harness.h"

namespace zarvo {
namespace {

TEST(SchedulerWindow, ListsAJobOpensItsHistoryAndRetriesADeadLetteredRun) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  AppStore store = testing::initial_local_store();
  int64_t now = now_millis();
  TorvaneScheduledTaskRecord task;
  task.id = "daily";
  task.name = "日报";
  task.enabled = true;
  task.mode = "interval";
  task.interval_minutes = 60;
  task.prompt = "写日报";
  task.created_at = task.updated_at = std::to_string(now - 7'200'000);
  task.next_run_at = std::to_string(now + 3'600'000);
  store.torvane_state.scheduled_tasks = {task};
  TorvaneJobExecutionRecord dead;
  dead.id = "jobexec-planted";
  dead.definition_id = "jobdef-scheduled-daily";
  dead.status = "dead_lettered";
  dead.trigger = "scheduler";
  dead.attempt_count = 3;
  dead.last_error = "模型没有回应";
  dead.scheduled_for_at = dead.created_at = dead.updated_at = std::to_string(now - 3'600'000);
  dead.completed_at = dead.dead_lettered_at = std::to_string(now - 3'500'000);
  dead.checkpoints = {
      Json{{"at", dead.created_at}, {"id", "bg-turn-1"}, {"source", "system"}, {"text", "Execution queued"}}};
  store.torvane_job_executions = {dead};
  testing::write_file(env.app_data() / "zarvo-state.json", record_text(store));

  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=scheduler");
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  const std::string& line = run.line;
  EXPECT_EQ(result["bridge"], true) << line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the scheduler view is not checked";

  EXPECT_EQ(result["step"], "done") << line;
  EXPECT_EQ(result["title"], "日报") << line;
  EXPECT_EQ(result["kind"], "定时任务") << line;
  EXPECT_EQ(result["state"], "空闲") << line;
  ASSERT_TRUE(result["nextRun"].is_string()) << line;
  EXPECT_NE(result["nextRun"], "—") << line;
  EXPECT_EQ(result["lastResult"], "死信") << line;
  EXPECT_EQ(result["error"], "模型没有回应") << line;
  EXPECT_EQ(result["attempts"], "3") << line;
  EXPECT_EQ(result["runStatuses"], Json::array({"死信"})) << line;
  EXPECT_EQ(result["checkpointSummary"], "检查点（1）") << line;
  EXPECT_EQ(result["deadLetterOnly"], Json::array({"死信"})) << line;
  EXPECT_EQ(result["newRun"], true) << line;
  EXPECT_EQ(result["runStatusesAfter"], Json::array({"排队中", "死信"})) << line;
  EXPECT_EQ(result["newTrigger"], "重试") << line;
  EXPECT_EQ(result["notice"], "已重新排队") << line;
  EXPECT_EQ(result["stateAfter"], "运行中") << line;
}

}  // namespace
}  // namespace zarvo
