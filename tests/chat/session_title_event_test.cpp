// Publishing a finished generation: a streamed reply only announces a new
// title, a reply that came whole is replayed with its kind's plan text.
#include <gtest/gtest.h>

#include <string>

#include "app_state/app_store.h"
#include "chat/session_title_event.h"
#include "support/recording_sink.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

class SessionTitleEvent : public ::testing::Test {
 protected:
  testing::TempEnv env;
  std::unique_ptr<AppState> state = testing::make_test_app_state(env, Json::object());
  testing::ScopedRecordingSink sink;
};

TEST_F(SessionTitleEvent, StreamedReplies) {
  ChatGenerationResult result{"s", "reply", std::nullopt, true};
  ASSERT_TRUE(emit_session_title_updated(*state, result, ChatGenerationKind::ChatSend).ok());
  EXPECT_TRUE(sink->named("runtime:event").empty());

  result.title_update = SessionTitleUpdate{"s", "新标题"};
  ASSERT_TRUE(emit_session_title_updated(*state, result, ChatGenerationKind::ChatSend).ok());
  auto events = sink->named("runtime:event");
  ASSERT_EQ(events.size(), 1u);
  Json envelope = events[0].payload();
  EXPECT_EQ(envelope["sessionId"], "s");
  EXPECT_EQ(envelope["payload"]["checkpointType"], "chat.session_title_updated");
  EXPECT_EQ(envelope["payload"]["summary"], "session title updated");
  EXPECT_EQ(envelope["payload"]["payload"], (Json{{"sessionId", "s"}, {"title", "新标题"}}));
}

TEST_F(SessionTitleEvent, WholeReplyIsReplayedWithThePlanText) {
  ASSERT_TRUE(testing::add_chat_session(*state, "w", Json{{"contextType", "wander"}}));
  ChatGenerationResult result{"w", "整段回答", std::nullopt, false};
  ASSERT_TRUE(emit_session_title_updated(*state, result, ChatGenerationKind::RuntimeQuery).ok());
  std::string all;
  for (const auto& event : sink->named("runtime:event")) all += event.payload_text;
  EXPECT_NE(all.find("正在规划并调用模型生成响应。"), std::string::npos);
  EXPECT_NE(all.find("整段回答"), std::string::npos);
  EXPECT_NE(all.find("\"runtimeMode\":\"wander\""), std::string::npos) << all.substr(0, 600);

  state->store->mark_broken();
  EXPECT_EQ(emit_session_title_updated(*state, result, ChatGenerationKind::ChatSend).error(), "状态锁已损坏");
}

TEST(SessionTitleEventPlanTexts, OnePerKind) {
  EXPECT_EQ(generation_plan_text(ChatGenerationKind::ChatSend), "正在分析输入并生成回答。");
  EXPECT_EQ(generation_plan_text(ChatGenerationKind::SessionBridge), "正在处理会话桥接消息。");
  EXPECT_EQ(generation_plan_text(ChatGenerationKind::AssistantDaemon), "正在处理助手守护消息。");
  EXPECT_EQ(generation_plan_text(ChatGenerationKind::TorvaneRun), "正在执行 Torvane 运行。");
  EXPECT_EQ(generation_plan_text(ChatGenerationKind::WanderBrainstorm), "正在生成漫步选题结果。");
}

}  // namespace
}  // namespace zarvo
