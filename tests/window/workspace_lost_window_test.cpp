// The workspace folder renamed away while the real window is open under
// Xvfb: the window says so once, in the person's words with the folder's
// old place, above whatever view is open; a change meanwhile is refused with
// the same words and the notice, once closed, does not come back.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "json/json_write.h"
#include "support/temp_env.h"
#include "support/window_harness.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

constexpr std::string_view kLostText = "工作区文件夹已被移动或删除；请在 设置 → 工作区目录 里重新选择它";

TEST(WorkspaceLostWindow, AFolderRenamedWhileTheWindowIsOpenIsSaidOnce) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  const fs::path chosen = env.home() / "Documents" / "Zarvo";
  const fs::path moved = env.home() / "Documents" / "Zarvo-old";
  fs::create_directories(chosen);
  // The folder goes once the page has made its manuscript there.
  std::atomic<bool> done{false};
  std::thread mover([&] {
    std::error_code ec;
    while (!done && !fs::exists(chosen / "manuscripts" / "ready.md", ec))
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (!done) fs::rename(chosen, moved, ec);
  });
  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=workspace-lost", 90, 0,
                                                     "const chosen = " + Json(chosen.string()).dump() + ";");
  done = true;
  mover.join();
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  const std::string& line = run.line;
  EXPECT_EQ(result["bridge"], true) << line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the notice is not checked";
  EXPECT_EQ(result["step"], "done") << line;
  EXPECT_EQ(result["chosen"], true) << line;
  EXPECT_EQ(result["signalled"], true) << line;
  EXPECT_EQ(result["noticeShown"], true) << line;
  EXPECT_EQ(result["noticeText"], kLostText) << line;
  EXPECT_EQ(result["noticePath"], "原位置：" + chosen.string()) << line;
  EXPECT_EQ(result["noticeRole"], "alert") << line;
  EXPECT_EQ(result["noticeAboveView"], true) << line;
  EXPECT_EQ(result["buttonsReached"], Json::parse(R"({"导入文件":true,"打开文件夹":true,"刷新":true,"新建文件":true})"))
      << line;
  EXPECT_EQ(result["changeRefused"], true) << line;
  EXPECT_NE(result["changeReason"].get<std::string>().find(kLostText), std::string::npos) << line;
  EXPECT_EQ(result["closed"], true) << line;
  EXPECT_EQ(result["noticesAfterClose"], 0) << line;
  EXPECT_FALSE(fs::exists(chosen)) << "a folder of the old name was made again";
  EXPECT_TRUE(fs::is_regular_file(moved / "manuscripts" / "ready.md"));
}

}  // namespace
}  // namespace zarvo
