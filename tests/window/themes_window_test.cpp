// Every view of the real window under Xvfb in the dark and the light theme:
// each visible text, and each field's value, is readable against what it is
// drawn on (WCAG AA, at least 4.5:1), the parts that need state a new home
// lacks (approval cards, a command's output and pills, a selected row)
// included.
#include <gtest/gtest.h>

#include "app_state/app_store.h"
#include "helpers/time_ids.h"
#include "support/temp_env.h"
#include "support/window_harness.h"

namespace zarvo {
namespace {

// One scheduled job, so the scheduler shows a row to select.
void plant_job(const testing::TempEnv& env) {
  AppStore store = testing::initial_local_store();
  const int64_t now = now_millis();
  TorvaneScheduledTaskRecord task;
  task.id = "daily";
  task.name = "每日巡检";
  task.enabled = true;
  task.mode = "interval";
  task.interval_minutes = 60;
  task.prompt = "巡检";
  task.created_at = task.updated_at = std::to_string(now - 7'200'000);
  task.next_run_at = std::to_string(now + 3'600'000);
  store.torvane_state.scheduled_tasks = {task};
  testing::write_file(env.app_data() / "zarvo-state.json", record_text(store));
}

TEST(ThemesWindow, EveryViewIsReadableInTheDarkAndTheLightTheme) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  plant_job(env);
  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=themes", 150);
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  const std::string& line = run.line;
  EXPECT_EQ(result["bridge"], true) << line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the themes are not checked";

  for (const char* theme : {"dark", "light"}) {
    SCOPED_TRACE(theme);
    ASSERT_TRUE(result["visited"][theme].is_array()) << line;
    EXPECT_GE(result["visited"][theme].size(), 20u) << line;
    EXPECT_GT(result["measured"][theme].get<int>(), 300) << line;
  }
  EXPECT_EQ(result["visited"]["dark"], result["visited"]["light"]) << line;
  EXPECT_EQ(result["failures"], Json::array()) << result["failures"].dump(1);
}

}  // namespace
}  // namespace zarvo
