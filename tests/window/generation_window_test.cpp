// The view 生成 in the real window under Xvfb, against a fake official image
// endpoint: a video asked for without a video service is refused in Chinese,
// two pictures made at once show their previews, and a submitted job is
// followed until it completes with its picture (the earlier pictures gone
// from under it); a job the provider fails
// shows its own count and the reason in Chinese with the raw answer behind
// 详情 (said to be retrying while it waits to try again), and one whose
// reference lies outside the workspace fails at once; 立即生成's failure and
// the failed job's events and log lines read in Chinese, the provider's text
// once behind 详情.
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
  // then the provider fails every try of its second, 立即生成 and a whole job.
  endpoint.script({{}, {}, {}, {}});
  for (int i = 0; i < 30; ++i) endpoint.script({{.status = 500}});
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
  EXPECT_EQ(result["refusal"], "无法生成：还没有配置视频生成服务") << line;
  EXPECT_EQ(result["refusalDetail"], "video generation requires a configured video provider") << line;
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
  EXPECT_EQ(result["refusedWords"], "生成失败：参考文件不在工作区内，无法使用，请把文件放进工作区后再试") << line;

  // A job whose every try failed said, while it waited to try again, that it
  // retries after a failure.
  EXPECT_EQ(result["gaveUp"], true) << line;
  EXPECT_EQ(result["retrying"], (Json{{"state", "失败后重试中"}, {"note", "上次失败：服务暂时不可用，稍后自动重试"}}))
      << line;
  // 立即生成's failure: the same words as the job box's, the raw text once behind 详情.
  EXPECT_EQ(result["directFailure"], "无法生成：服务暂时不可用，请稍后重试") << line;
  const std::string direct = result.value("directDetail", "");
  EXPECT_NE(direct.find("HTTP 500"), std::string::npos) << line;
  EXPECT_EQ(direct.find("无法生成"), std::string::npos) << line;
  // 生成任务: the failed job said as the job box said it, events and log
  // lines in the person's words, the provider's text only behind the row's 详情.
  EXPECT_EQ(result["rowFailureWords"], "生成失败：服务暂时不可用，请稍后重试") << line;
  ASSERT_TRUE(result["detailEvents"].is_array()) << line;
  EXPECT_FALSE(result["detailEvents"].empty()) << line;
  EXPECT_NE(result["detailEvents"].dump().find("失败后重试"), std::string::npos) << line;
  for (const Json* list : {&result["detailEvents"], &result["detailLogs"]})
    for (const Json& entry : *list) {
      const std::string shown = entry.get<std::string>();
      for (const char* raw : {"retry_", "HTTP 500", "Raw response", "{", "Image generation failed", "Retrying"})
        EXPECT_EQ(shown.find(raw), std::string::npos) << shown << " " << line;
    }
  EXPECT_EQ(result["rowRawShown"], 1) << line;
  EXPECT_EQ(result["detailRawShown"], 0) << line;
}

}  // namespace
}  // namespace zarvo
