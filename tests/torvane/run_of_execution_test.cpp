// The run log of a scheduler execution names it, and a start after a kill
// finds the run's result there.
#include <gtest/gtest.h>

#include "helpers/time_ids.h"
#include "torvane/run_artifacts.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

TEST(TorvaneRunOfExecution, TheRunLogNamesItsExecutionAndGivesItsResult) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  const int64_t started = now_millis();
  // A prompt that quotes a run log's head does not pass for another run's.
  const std::string prompt = "照这个写：\n- Execution: exec-2\n- Session: s9";
  const std::string answer = "早报：\n\n- 第一条\n";
  auto saved = save_torvane_run_artifact(*state, "automation", "s1", prompt, answer, "scheduled-task", "exec-1");
  ASSERT_TRUE(saved.ok()) << saved.error();
  ASSERT_TRUE(save_torvane_run_artifact(*state, "automation", "s1", "另一个", "别的", "scheduled-task").ok());

  auto found = find_torvane_run_of_execution(*state, "exec-1", started);
  ASSERT_TRUE(found);
  EXPECT_EQ((*found)["sessionId"], "s1");
  EXPECT_EQ((*found)["response"], answer);
  ASSERT_EQ((*found)["artifacts"].size(), 1u);
  EXPECT_EQ((*found)["artifacts"][0]["path"], (*saved)[0]["path"]);
  EXPECT_TRUE(find_torvane_run_of_execution(*state, "exec-1", std::nullopt));
  EXPECT_FALSE(find_torvane_run_of_execution(*state, "exec-2", std::nullopt));
  EXPECT_FALSE(find_torvane_run_of_execution(*state, "", std::nullopt));
  // A log older than the execution's start is not its run's.
  EXPECT_FALSE(find_torvane_run_of_execution(*state, "exec-1", started + 60'000));
}

}  // namespace
}  // namespace zarvo
