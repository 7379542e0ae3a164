// A chat send's run is closed on every way out: a step that fails before the
// turn, and a turn that fails.
#include <gtest/gtest.h>

#include <string>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "chat/chat_send.h"
#include "chat/chat_send_runs.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

class ChatSend : public ::testing::Test {
 protected:
  testing::TempEnv env;
  // No model is configured: every turn fails.
  std::unique_ptr<AppState> state = testing::make_test_app_state(env, Json::object());

  std::pair<std::vector<AgentRunRecord>, std::vector<ChatMessageRecord>> rows() {
    return with_store(*state, [](const AppStore& s) { return std::pair(s.agent_runs, s.chat_messages); }).value();
  }
};

TEST_F(ChatSend, FailedStepBeforeTheTurnClosesTheRun) {
  Status sent =
      send_chat_message(*state, Json{{"sessionId", "s"}, {"message", "hi"}, {"memberMention", {{"id", "ghost"}}}});
  EXPECT_EQ(sent.error(), "未找到 @ 成员：ghost");
  auto [runs, messages] = rows();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].status, "failed");
  EXPECT_EQ(runs[0].error, std::optional<std::string>("未找到 @ 成员：ghost"));
  EXPECT_TRUE(messages.empty());
  // The session takes the next send.
  EXPECT_FALSE(find_active_chat_run(*state, "s")->has_value());
}

TEST_F(ChatSend, FailedTurnKeepsTheMessageAndFailsTheRun) {
  Status sent = send_chat_message(
      *state, Json{{"message", "  "}, {"displayContent", " 二十个字以内的标题会被截到十五个字为止吧 "}});
  EXPECT_EQ(sent.error(), "当前未配置可用模型");
  auto [runs, messages] = rows();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].status, "failed");
  EXPECT_EQ(runs[0].input_summary, std::optional<std::string>("二十个字以内的标题会被截到十五个字为止吧"));
  ASSERT_EQ(messages.size(), 1u);
  EXPECT_EQ(messages[0].content, "");
  EXPECT_EQ(messages[0].display_content, std::optional<std::string>("二十个字以内的标题会被截到十五个字为止吧"));
  auto sessions = with_store(*state, [](const AppStore& s) { return s.chat_sessions; }).value();
  ASSERT_EQ(sessions.size(), 1u);
  EXPECT_EQ(sessions[0].title, "二十个字以内的标题会被截到十五");
}

}  // namespace
}  // namespace zarvo
