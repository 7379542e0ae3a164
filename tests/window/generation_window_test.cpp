// The view 生成 in the real window under Xvfb, against a fake official image
// endpoint: a video asked for without a video service is refused in Chinese,
// two pictures made at once show their previews, and a submitted job is
// followed until it completes with its picture (the earlier pictures gone
// from under it); a job the provider fails
// shows its own count and the reason in Chinese with the raw answer behind
// 详情, and one whose reference lies outside the workspace fails at once.
#include <gtest/gtest.h>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "media_runtime/fake_image_endpoint.h"
#include "support/stored_home_state.h"
#include "support/temp_env.h"
#include "support/window_harness.h"

namespace zarvo {
namespace {

TEST(GenerationWindow, RefusesMakesPicturesAndFollowsAJob) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  testing::FakeImageEndpoint endpoint;
  // Two direct pictures, the job's one, the first of the failing job's two;
  // then the provider fails every try of its second.
  endpoint.script({{}, {}, {}, {}});
  for (int i = 0; i < 12; ++i) endpoint.script({{.status = 500}});
  testing::change_stored_home(env, [&](AppState& state) {
    ASSERT_TRUE(edit_store(state, [&](AppStore& store) {
      Json& settings = store_settings(store);
      settings["zarvo_official_base_url"] = endpoint.base_url();
      settings["image_endpoint"] = endpoint.base_url() + "/zarvo/v1";
      settings["image_model"] = "gpt-image-1";
      return true;
    }));
  });
  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=generation", 120);
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  const std::string& line = run.line;
  EXPECT_EQ(result["bridge"], true) << line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the generation view is not checked";
  EXPECT_EQ(result["step"], "done") << line;
  EXPECT_EQ(result["refusal"], "无法生成：video generation requires a configured video provider") << line;
  EXPECT_EQ(result["previews"], true) << line;
  EXPECT_EQ(result["jobShown"], true) << line;
  EXPECT_EQ(result["completed"], true) << line;
  EXPECT_EQ(result["jobPicture"], true) << line;
  EXPECT_EQ(result["earlierDirect"], 0) << line;
  EXPECT_EQ(result["failed"], true) << line;
  EXPECT_EQ(result["failedCount"], "1/2") << line;
  const std::string heading = result.value("failedHeading", "");
  EXPECT_EQ(heading.rfind("雨后的街道 · ", 0), 0u) << line;
  EXPECT_EQ(heading.find("media-job"), std::string::npos) << line;
  EXPECT_EQ(result["failedWords"], "生成失败：服务暂时不可用，请稍后重试") << line;
  EXPECT_NE(result.value("failedDetail", "").find("HTTP 500"), std::string::npos) << line;
  EXPECT_EQ(result["detailFolded"], true) << line;
  EXPECT_EQ(result["refusedStatus"], "failed") << line;
  EXPECT_EQ(result["refusedWords"], "生成失败：参考文件不在工作区内，无法使用：请把文件放进工作区后再试") << line;
}

}  // namespace
}  // namespace zarvo
