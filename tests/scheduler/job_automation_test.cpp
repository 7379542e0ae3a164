// The installed job automation: none answers "not available", an installed one
// gets the request as given.
#include "scheduler/job_automation.h"

#include <gtest/gtest.h>

#include <optional>

#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

TEST(JobAutomation, WithoutAnInstalledAutomationARunFailsAsNotAvailable) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  install_job_automation(nullptr);
  auto answer = run_job_automation(*state, JobAutomationRequest{"p", "scheduled-task", "scheduled", "t1", "T", "",
                                                                WorkOrigin::user()});
  ASSERT_FALSE(answer.ok());
  EXPECT_EQ(answer.error(), "torvane automation not available");
}

TEST(JobAutomation, AnInstalledAutomationGetsTheRequestAndItsAnswerComesBack) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  std::optional<JobAutomationRequest> seen;
  install_job_automation([&](AppState&, const JobAutomationRequest& request) -> Result<Json> {
    seen = request;
    return Json{{"response", "done"}};
  });
  auto answer = run_job_automation(*state, JobAutomationRequest{"p", "long-cycle-task", "long_cycle", "t2", "T", "",
                                                                WorkOrigin::user()});
  install_job_automation(nullptr);
  ASSERT_TRUE(answer.ok());
  EXPECT_EQ((*answer)["response"], "done");
  ASSERT_TRUE(seen);
  EXPECT_EQ(seen->prompt, "p");
  EXPECT_EQ(seen->automation_kind, "long-cycle-task");
  EXPECT_EQ(seen->source_task_id, "t2");
}

}  // namespace
}  // namespace zarvo
