// Small things a person meets in the real window under Xvfb: the Skills
// view's empty state and a marketplace error that is forgotten once the view
// is left; the access token replaced only after a confirmation; Escape
// leaving the space rename form; a document source's card naming the space
// by its name; the microphone and a sent picture's mark drawn without an
// emoji font; a failed turn worded in Chinese with a retry.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "support/stored_home_state.h"
#include "support/temp_env.h"
#include "support/window_harness.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

// A tracked folder registered as the folder dialog registers one.
void register_brand_docs(const testing::TempEnv& env) {
  const fs::path root = env.home() / ".zarvo" / "brand-docs";
  testing::write_file(root / "brief.md", "# Brief\n\nThe launch is in May.\n");
  testing::register_tracked_folder(env, root);
}

TEST(ViewDetailsWindow, EmptyStatesConfirmationsEscapeSpaceNamesAndIcons) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  register_brand_docs(env);
  if (HasFatalFailure()) return;
  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=view-details");
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  const std::string& line = run.line;
  EXPECT_EQ(result["bridge"], true) << line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the views are not checked";

  // 技能: a new home lists only the two built-in skills its wander runs use,
  // and the unreachable marketplace's error is gone once the view was left.
  EXPECT_EQ(result["skillRows"], 2) << line;
  EXPECT_TRUE(result["skillsEmpty"].is_null()) << line;
  EXPECT_TRUE(result["marketError"].is_string()) << line;
  EXPECT_TRUE(result["marketErrorAfterReturn"].is_null()) << line;

  // The token stays until the person confirmed; then it is a new one.
  EXPECT_EQ(result["tokenRead"], true) << line;
  ASSERT_TRUE(result["tokenConfirm"].is_string()) << line;
  EXPECT_NE(result["tokenConfirm"].get<std::string>().find("旧令牌立即失效"), std::string::npos) << line;
  EXPECT_EQ(result["tokenKeptUntilConfirmed"], true) << line;
  EXPECT_EQ(result["tokenConfirmGone"], true) << line;
  EXPECT_EQ(result["tokenKeptAfterCancel"], true) << line;
  EXPECT_EQ(result["tokenRotated"], true) << line;

  // Escape leaves the rename form; nothing typed is saved.
  EXPECT_EQ(result["spaceBefore"], "默认空间") << line;
  EXPECT_EQ(result["renameFormOpened"], true) << line;
  EXPECT_EQ(result["renameFormGone"], true) << line;
  EXPECT_EQ(result["spaceAfter"], "默认空间") << line;
  EXPECT_EQ(result["storedSpaceNames"], Json::array({"默认空间"})) << line;

  // The stored name keeps the space's id; the card shows the space's name.
  EXPECT_EQ(result["sourceCardName"], "brand-docs · 默认空间") << line;

  // Drawn as pictures, not as characters that need an emoji font.
  EXPECT_EQ(result["micDrawn"], true) << line;
  EXPECT_EQ(result["micText"], "") << line;
  EXPECT_EQ(result["chip"], "dot.png") << line;
  EXPECT_EQ(result["attachmentDrawn"], true) << line;
  EXPECT_EQ(result["attachmentText"], "dot.png") << line;

  // The failed turn: a Chinese description once, the raw text only behind
  // the disclosure, a retry that asks again in the failed turn's place.
  ASSERT_TRUE(result["failureMessage"].is_string()) << line;
  const std::string message = result["failureMessage"].get<std::string>();
  EXPECT_EQ(message.find("Failed"), std::string::npos) << line;
  EXPECT_EQ(message.find("HTTP"), std::string::npos) << line;
  // A Chinese character's first byte in UTF-8.
  EXPECT_TRUE(std::any_of(message.begin(), message.end(),
                          [](char c) {
                            const auto byte = static_cast<unsigned char>(c);
                            return byte >= 0xE4 && byte <= 0xE9;
                          }))
      << "not in Chinese: " << line;
  EXPECT_EQ(result["failureDetailShownOutside"], false) << line;
  EXPECT_EQ(result["failureRetry"], true) << line;

  // The logs view says its status in named lines, its log lines by the clock.
  ASSERT_TRUE(result["logStatusNames"].is_array()) << line;
  EXPECT_EQ(result["logStatusNames"].size(), 9u) << line;
  EXPECT_EQ(result["logStatusNames"][0], "日志记录") << line;
  EXPECT_EQ(result["logStatusRaw"], false) << line;
  EXPECT_EQ(result["logLineStartsWithMillis"], false) << line;
  ASSERT_TRUE(result["exportResult"].is_string()) << line;
  EXPECT_EQ(result["exportResult"].get<std::string>().rfind("已导出诊断包：", 0), 0u) << line;
  // The retry replaced the failed turn: one failure, the message once.
  EXPECT_EQ(result["failuresAfterRetry"], 1) << line;
  EXPECT_EQ(result["retryButtons"], 1) << line;
  EXPECT_EQ(result["userMessagesAfterRetry"], Json::array({"看这张图"})) << line;
}

}  // namespace
}  // namespace zarvo
