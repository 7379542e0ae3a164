// A home with nothing configured, in the real window under Xvfb: the app
// opens on the chat, and the first message ends in the error that no model
// is configured, its detail shown, with the way to the account view.
#include <gtest/gtest.h>

#include "support/temp_env.h"
#include "support/window_harness.h"

namespace zarvo {
namespace {

TEST(FreshWindow, TheFirstMessageSaysNoModelIsConfiguredAndLinksToTheAccount) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=fresh");
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  const Json& result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  EXPECT_EQ(result["bridge"], true) << run.line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the chat view is not checked";
  EXPECT_EQ(result["opened"], "对话") << run.line;
  EXPECT_EQ(result["chat"], true) << run.line;
  const Json& error = result["error"];
  ASSERT_TRUE(error["message"].is_string()) << run.line;
  EXPECT_EQ(error["detail"], "当前未配置可用模型") << run.line;
  EXPECT_EQ(error["link"], "前往“账号”登录官方账号") << run.line;
  EXPECT_EQ(result["notice"], true) << run.line;
}

}  // namespace
}  // namespace zarvo
