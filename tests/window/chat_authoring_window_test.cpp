// The chat view's manuscript line in the real window under Xvfb: a session
// bound to a project shows "正在写作：" with its title and path, a binding
// made during a turn replaces it, a write proposal for the session is a
// card with its line diff, and an unbound session shows no such line.
#include <gtest/gtest.h>

#include "app_state/app_store.h"
#include "records/record.h"
#include "support/stored_home_state.h"
#include "support/temp_env.h"
#include "support/window_harness.h"

namespace zarvo {
namespace {

TEST(ChatMediaWindow, AuthoringTargetShowsInTheHeader) {
  if (!testing::program_on_path("xvfb-run")) GTEST_SKIP() << "xvfb-run is not installed";
  testing::TempEnv env;
  AppStore store = testing::initial_local_store();
  store.chat_sessions.push_back(
      ChatSessionRecord{.id = "s-bound",
                        .title = "写第一章",
                        .created_at = "1700000000000",
                        .updated_at = "1700000000200",
                        .metadata = Json{{"currentAuthoringProjectPath", "series/Ch 1-1"},
                                         {"currentAuthoringContentPath", "series/Ch 1-1/content.md"},
                                         {"currentAuthoringEntryPath", "series/Ch 1-1/content.md"},
                                         {"currentAuthoringProjectKind", "post"},
                                         {"currentAuthoringTitle", "Ch 1"}}});
  store.chat_sessions.push_back(
      ChatSessionRecord{.id = "s-plain", .title = "闲聊", .created_at = "1700000000000", .updated_at = "1700000000100"});
  testing::write_file(env.app_data() / "zarvo-state.json", record_text(store));

  testing::WindowRun run = testing::run_window_check(env, ZARVO_PROGRAM, "--self-test=chat-authoring");
  ASSERT_EQ(run.status, 0) << run.output << run.errors;
  Json result = run.result;
  ASSERT_TRUE(result.is_object()) << run.output << run.errors;
  const std::string& line = run.line;
  EXPECT_EQ(result["bridge"], true) << line;
  if (result["views"] != true) GTEST_SKIP() << "no front-end views in this build: the chat header is not checked";
  EXPECT_EQ(result["step"], "done") << line;
  EXPECT_EQ(result["bound"], "正在写作：") << line;
  EXPECT_EQ(result["boundTitle"], "Ch 1") << line;
  EXPECT_EQ(result["boundPath"], "series/Ch 1-1") << line;
  EXPECT_EQ(result["reboundTitle"], "Ch 2") << line;
  EXPECT_EQ(result["reboundPath"], "series/Ch 2-2") << line;
  EXPECT_EQ(result["proposalMessage"], "已生成待审改稿提案。请在稿件编辑器里查看 diff，并手动接受或拒绝。") << line;
  EXPECT_EQ(result["diffAdded"], Json::array({"+ TWO", "+ four"})) << line;
  EXPECT_EQ(result["diffRemoved"], Json::array({"- two"})) << line;
  EXPECT_EQ(result["proposalGone"], true) << line;
  EXPECT_EQ(result["plainShowsTarget"], false) << line;
}

}  // namespace
}  // namespace zarvo
