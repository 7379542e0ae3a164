// A home with nothing configured, in the real window under Xvfb: the app
// opens on the chat, and the first message ends in the error that no model
// is configured, its detail shown, with the way to the account view; voice
// input without a microphone says that none was found.
#include <gtest/gtest.h>
#include "support/chat_model_store.h"
#include "support/refusing_port.h"
#include "support/temp_env.h"
#include "support/window_harness.h"

namespace zarvo {
namespace {

TEST(FreshWindow, TheFirstMessageSaysNoModelIsConfiguredAndLinksToTheAccount) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=fresh");
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  EXPECT_EQ(result["bridge"], true) << run.line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the chat view is not checked";
  EXPECT_EQ(result["opened"], "对话") << run.line;
  EXPECT_EQ(result["chat"], true) << run.line;
  Json& error = result["error"];
  ASSERT_TRUE(error["message"].is_string()) << run.line;
  EXPECT_EQ(error["detail"], "当前未配置可用模型") << run.line;
  EXPECT_EQ(error["link"], "前往“账号”登录官方账号") << run.line;
  EXPECT_EQ(result["notice"], true) << run.line;
  // Xvfb has no sound input: the person is told there is no microphone.
  EXPECT_EQ(result["microphone"], "没有找到麦克风，请连接麦克风后再试") << run.line;
}

TEST(FreshWindow, AProviderThatCannotBeReachedIsReportedOnceInTheWindowsWords) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  const testing::RefusingLoopbackPort refusing;
  const std::string port = std::to_string(refusing.port());
  testing::write_chat_model_store(env, {.endpoint = "http://127.0.0.1:" + port + "/v1", .api_key = "k", .model = "m"});
  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=fresh");
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the chat view is not checked";
  Json& error = result["error"];
  ASSERT_TRUE(error["detail"].is_string()) << run.line;
  const std::string detail = error["detail"];
  // The streamed request and its fallback failed alike: the failure is told
  // once, without the transport's own joining words.
  EXPECT_NE(detail.find("127.0.0.1 port " + port), std::string::npos) << run.line;
  EXPECT_EQ(detail.find("127.0.0.1 port " + port), detail.rfind("127.0.0.1 port " + port)) << run.line;
  EXPECT_EQ(detail.find("provider fallback failed"), std::string::npos) << run.line;
  EXPECT_EQ(detail.find("Raw response"), std::string::npos) << run.line;
}

}  // namespace
}  // namespace zarvo
