// A chat send's run is closed on every way out: a step that fails before the
// turn, and a turn that fails; a failed turn asked again keeps its stored
// message instead of storing it twice.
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

// A member the send mentions that nobody has is not found, before anything
// of the turn is stored.
TEST_F(ChatSend, AMentionOfAMemberNobodyHasIsNotFound) {
  Status sent =
      send_chat_message(*state,
                        Json{{"sessionId", "s"}, {"message", "hi"}, {"memberMention", {{"advisorId", "nobody"}}}});
  EXPECT_EQ(sent.error(), "未找到 @ 成员：nobody");
  EXPECT_EQ(sent.error_kind(), ErrorKind::NotFound);
  EXPECT_TRUE(rows().second.empty());
}

TEST_F(ChatSend, FailedTurnKeepsTheMessageAndFailsTheRun) {
  Status sent = send_chat_message(*state, Json{{"message", "  "},
                                               {"displayContent", " 二十个字以内的标题会被截到十五个字为止吧 "}});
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

// The person's messages the session holds, and its user transcript records.
std::pair<std::vector<std::string>, size_t> asked(const AppState& state, const std::string& session_id) {
  return with_store(state,
                    [&](const AppStore& s) {
                      std::vector<std::string> texts;
                      for (const ChatMessageRecord& m : s.chat_messages)
                        if (m.session_id == session_id && m.role == "user") texts.push_back(m.content);
                      size_t transcript = 0;
                      for (const SessionTranscriptRecord& r : s.session_transcript_records)
                        transcript += r.session_id == session_id && r.role == "user";
                      return std::pair(texts, transcript);
                    })
      .value();
}

TEST_F(ChatSend, ARetryOfTheFailedTurnKeepsItsMessageOnceAndOnlyThen) {
  ASSERT_FALSE(send_chat_message(*state, Json{{"sessionId", "s"}, {"message", "写首诗"}}).ok());
  // Asked again in its place: the stored message is the turn's, twice over.
  for (int again = 0; again < 2; ++again) {
    Status retried =
        send_chat_message(*state, Json{{"sessionId", "s"}, {"message", "写首诗"}, {"retryLastMessage", true}});
    EXPECT_EQ(retried.error(), "当前未配置可用模型");
  }
  EXPECT_EQ(asked(*state, "s"), std::pair(std::vector<std::string>{"写首诗"}, size_t{1}));
  auto [runs, messages] = rows();
  EXPECT_EQ(runs.size(), 3u);

  // A retry that names another message than the last stored one, and a send
  // without the mark, store their message as any send does.
  (void)send_chat_message(*state, Json{{"sessionId", "s"}, {"message", "换一首"}, {"retryLastMessage", true}});
  (void)send_chat_message(*state, Json{{"sessionId", "s"}, {"message", "换一首"}});
  EXPECT_EQ(asked(*state, "s"), std::pair(std::vector<std::string>{"写首诗", "换一首", "换一首"}, size_t{3}));
}

}  // namespace
}  // namespace zarvo
