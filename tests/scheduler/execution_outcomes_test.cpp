// A run killed after it finished: the next start finishes it from what it
// left (its outcome file, or what the installed finder finds) instead of
// running it again; a run that left nothing stays to be retried.
#include "scheduler/execution_outcomes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "app_state/store_load.h"
#include "app_state/store_save.h"
#include "scheduler/job_outcomes.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct LostRuns : ::testing::Test {
  testing::TempEnv env;
  std::unique_ptr<AppState> state = testing::make_test_app_state(env, Json::object());
  std::set<std::string> asked;

  void SetUp() override {
    ASSERT_TRUE(edit_store(*state, [](AppStore& store) {
      TorvaneScheduledTaskRecord task;
      task.id = "t";
      task.enabled = true;
      store.torvane_state.scheduled_tasks = {task};
      TorvaneJobDefinitionRecord d;
      d.id = "jobdef-scheduled-t";
      d.source_kind = "scheduled";
      d.source_task_id = "t";
      d.enabled = true;
      store.torvane_job_definitions = {d};
      // As a kill leaves them on the disk: the run's "succeeded" never came.
      for (const char* id : {"with-file", "with-run-log", "cut-off", "queued-done", "queued-logged", "queued-new"}) {
        TorvaneJobExecutionRecord e;
        e.id = id;
        e.definition_id = d.id;
        e.status = std::string(id).starts_with("queued") ? "queued" : "running";
        e.attempt_count = 1;
        if (e.status == "running") e.started_at = "1000";
        e.created_at = "900";
        e.updated_at = "1000";
        store.torvane_job_executions.push_back(e);
      }
      return true;
    }));
    install_finished_run_finder([this](AppState&, const LostRun& run) -> std::optional<Json> {
      asked.insert(run.execution_id);
      // A queued one is looked for from when it was queued.
      EXPECT_EQ(run.started_at_ms, run.execution_id.starts_with("queued") ? 900 : 1000) << run.execution_id;
      if (run.execution_id != "with-run-log" && run.execution_id != "queued-logged") return std::nullopt;
      return Json{{"response", "从运行记录"}, {"sessionId", "s2"}};
    });
  }
  void TearDown() override {
    install_finished_run_finder({});
    EXPECT_TRUE(wait_for_store_writer(*state, 30s));
  }
  std::string status_of(const std::string& id) {
    auto status = with_store(*state, [&](const AppStore& store) {
      for (const auto& e : store.torvane_job_executions)
        if (e.id == id) return e.status;
      return std::string();
    });
    return status.ok() ? *status : std::string();
  }
};

TEST_F(LostRuns, FinishedRunsAreFinishedAndTheRestStayForTheirRetry) {
  ASSERT_TRUE(
      write_execution_outcome(state->store_path, "with-file", Json{{"response", "写好了"}, {"sessionId", "s1"}}).ok());
  ASSERT_TRUE(write_execution_outcome(state->store_path, "queued-done", Json{{"response", "也写好了"}}).ok());
  EXPECT_EQ(finish_lost_runs_that_finished(*state), 4u);
  EXPECT_EQ(status_of("with-file"), "succeeded");
  EXPECT_EQ(status_of("with-run-log"), "succeeded");
  EXPECT_EQ(status_of("queued-done"), "succeeded");
  // Its turn held the writer, so its start never reached the disk; its run
  // log did.
  EXPECT_EQ(status_of("queued-logged"), "succeeded");
  EXPECT_EQ(status_of("cut-off"), "running");  // retried at least once, as before
  EXPECT_EQ(status_of("queued-new"), "queued");
  // The finder is asked only for what no outcome file tells.
  EXPECT_EQ(asked, (std::set<std::string>{"cut-off", "with-run-log", "queued-logged", "queued-new"}));
  // The outcome is on the disk, so its file went.
  EXPECT_FALSE(fs::exists(execution_outcome_path(state->store_path, "with-file")));
  EXPECT_FALSE(fs::exists(execution_outcome_path(state->store_path, "queued-done")));
  AppStore stored = load_app_store(state->store_path);
  for (const auto& e : stored.torvane_job_executions)
    if (e.id == "with-file") {
      EXPECT_EQ(e.status, "succeeded");
      EXPECT_EQ(e.session_id, "s1");
    }
  EXPECT_EQ(stored.torvane_state.scheduled_tasks[0].last_result, "success");
  // A second start finds nothing more to finish.
  EXPECT_EQ(finish_lost_runs_that_finished(*state), 0u);
}

TEST_F(LostRuns, AnOutcomeFileOfAnotherExecutionOrUnreadableIsNotTaken) {
  const fs::path path = execution_outcome_path(state->store_path, "cut-off");
  testing::write_file(path, "{\"executionId\":\"with-file\",\"result\":{}}");
  EXPECT_FALSE(read_execution_outcome(state->store_path, "cut-off"));
  testing::write_file(path, "{\"executionId\":");
  EXPECT_FALSE(read_execution_outcome(state->store_path, "cut-off"));
  EXPECT_EQ(finish_lost_runs_that_finished(*state), 2u);  // the two run logs' alone
  EXPECT_EQ(status_of("cut-off"), "running");
}

}  // namespace
}  // namespace zarvo
