// The team view in the real window under Xvfb: a session, a member and its
// task made in the view, two dockets raised through the channel, a comment
// typed into one that survives the live re-read the other's arrival causes,
// 批准 by click leaving the first docket approved and its task running, and
// 拒绝 on the second failing its task; a team room the agent opened brings
// the view up on it.
#include <regex>

#include <gtest/gtest.h>

#include "support/temp_env.h"
#include "support/window_harness.h"

namespace zarvo {
namespace {

TEST(TeamWindow, SessionMemberTaskAndDocketsDecidedByClick) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=team");
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  const std::string& line = run.line;
  EXPECT_EQ(result["bridge"], true) << line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the team view is not checked";

  EXPECT_EQ(result["step"], "done") << line;
  EXPECT_EQ(result["sessionOpened"], true) << line;
  EXPECT_EQ(result["sessionNotice"], "已创建团队") << line;
  EXPECT_EQ(result["memberShown"], true) << line;
  EXPECT_EQ(result["members"], Json::array({"总监", "小李"})) << line;
  EXPECT_EQ(result["taskShown"], true) << line;
  EXPECT_EQ(result["started"], true) << line;
  // The running task's lease ends at a time in the window's own local clock.
  ASSERT_TRUE(result["leaseShown"].is_string()) << line;
  EXPECT_TRUE(std::regex_search(result["leaseShown"].get<std::string>(),
                                std::regex(" · \\d{4}/\\d{1,2}/\\d{1,2} \\d{2}:\\d{2}:\\d{2}$")))
      << line;
  EXPECT_EQ(result["firstShown"], true) << line;
  EXPECT_EQ(result["secondShown"], true) << line;
  EXPECT_EQ(result["commentKept"], "写得很好") << line;
  EXPECT_EQ(result["firstGone"], true) << line;
  EXPECT_EQ(result["secondGone"], true) << line;
  EXPECT_EQ(result["firstDocket"], "approved") << line;
  EXPECT_EQ(result["firstTask"], "running") << line;
  EXPECT_EQ(result["secondDocket"], "rejected") << line;
  EXPECT_EQ(result["secondTask"], "failed") << line;
  EXPECT_EQ(result["reviewNotice"], "已处理审批") << line;
  // A team room the agent opened shows in the view at once.
  EXPECT_EQ(result["routeOpened"], true) << line;
  EXPECT_EQ(result["routeHash"], "#team") << line;
}

}  // namespace
}  // namespace zarvo
