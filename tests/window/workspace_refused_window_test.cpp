// A start whose stored workspace folder is the person's home, in the real
// window under Xvfb: the window says at once why that folder was not used,
// names it and offers the way to 设置; closed, the word is not said again.
#include <gtest/gtest.h>

#include <string>

#include "app_state/app_store.h"
#include "support/temp_env.h"
#include "support/window_harness.h"

namespace zarvo {
namespace {

TEST(WorkspaceRefusedWindow, AStartThatDidNotUseTheHomeAsTheWorkspaceSaysWhyOnce) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  AppStore store = testing::initial_local_store();
  store.settings["workspace_dir"] = env.home().string();
  testing::write_file(env.app_data() / "zarvo-state.json", record_text(store));
  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=workspace-refused");
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  const std::string& line = run.line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the notice is not checked";
  EXPECT_EQ(result["shown"], true) << line;
  ASSERT_TRUE(result["message"].is_string()) << line;
  const std::string message = result["message"].get<std::string>();
  EXPECT_NE(message.find("它就是你的主文件夹"), std::string::npos) << line;
  EXPECT_NE(message.find("这次启动没有使用它"), std::string::npos) << line;
  EXPECT_NE(message.find("请选择主文件夹里的一个文件夹"), std::string::npos) << line;
  EXPECT_EQ(result["path"], "没有使用的文件夹：" + env.home().string()) << line;
  EXPECT_EQ(result["toSettings"], true) << line;
  EXPECT_EQ(result["closed"], true) << line;
  EXPECT_EQ(result["again"], (Json{{"notice", nullptr}})) << line;
}

}  // namespace
}  // namespace zarvo
