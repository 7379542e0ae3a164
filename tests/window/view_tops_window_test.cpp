// Views open at their top in the real window under Xvfb: a view opened from
// the sidebar or by a link inside another view never keeps how far the view
// before it was scrolled, so its title is in sight.
#include <gtest/gtest.h>

#include <string>

#include "support/temp_env.h"
#include "support/window_harness.h"

namespace zarvo {
namespace {

TEST(ViewTopsWindow, AViewOpenedFromTheSidebarOrALinkOpensAtItsTop) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=view-tops", 120);
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  if (result["views"] == false) GTEST_SKIP() << "no front-end views in this build: the views are not checked";
  const std::string& line = run.line;
  EXPECT_EQ(result["step"], "done") << line;
  EXPECT_EQ(result["error"], nullptr) << line;
  // The views left were scrolled down indeed.
  EXPECT_EQ(result["cliScrolled"], true) << line;
  EXPECT_EQ(result["logsScrolled"], true) << line;
  EXPECT_EQ(result["wanderLink"], "去知识库采集") << line;
  for (const std::string title : {"日志", "设置", "漫步", "知识库"})
    EXPECT_EQ(result["opened"][title], (Json{{"scrollTop", 0}, {"titleInSight", true}})) << title << " " << line;
}

}  // namespace
}  // namespace zarvo
