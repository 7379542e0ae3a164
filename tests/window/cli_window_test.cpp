// The command-line view in the real window under Xvfb: a command run from
// its fields shows its output and status, and a command that asks for the
// network brings up the approval card, which a click approves with the
// default scope, leaving the execution pending for its rerun.
#include <gtest/gtest.h>

#include "support/temp_env.h"
#include "support/window_harness.h"

namespace zarvo {
namespace {

TEST(CliWindow, RunShowsOutputAndApprovalCardApprovedByClick) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=cli");
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  const Json& result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  const std::string& line = run.line;
  EXPECT_EQ(result["bridge"], true) << line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the command-line view is not checked";

  EXPECT_EQ(result["step"], "done") << line;
  EXPECT_EQ(result["outputShown"], true) << line;
  EXPECT_EQ(result["output"], "hello window") << line;
  EXPECT_EQ(result["status"], "completed") << line;
  // The card shows what will run, with 仅这一次 chosen until the user picks another.
  EXPECT_EQ(result["cardShown"], true) << line;
  EXPECT_NE(result["preview"].get<std::string>().find("curl"), std::string::npos) << line;
  EXPECT_EQ(result["scopeChecked"], 0) << line;
  EXPECT_EQ(result["runStatus"], "waiting-approval") << line;
  EXPECT_EQ(result["cardGone"], true) << line;
  EXPECT_EQ(result["execution"], "pending") << line;
  EXPECT_EQ(result["escalation"], "approved") << line;
}

}  // namespace
}  // namespace zarvo
