// The chat handler's own channels outside a turn: who may reach them, the
// session a cancel names and what it does, a confirmation in the session of
// its approval, and the front-end log line.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <string>

#include "app_state/app_store.h"
#include "app_state/approval_access.h"
#include "app_state/store_access.h"
#include "app_state/streaming_curl_children.h"
#include "chat/chat_channel.h"
#include "commands/dispatch.h"
#include "llm_transport/chat_runtime_entries.h"
#include "support/recording_sink.h"
#include "support/sleeping_child.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

class ChatChannel : public ::testing::Test {
 protected:
  testing::TempEnv env;
  std::unique_ptr<AppState> state = testing::make_test_app_state(env, Json::object());
  testing::ScopedRecordingSink sink;
};

TEST_F(ChatChannel, TurnChannelsAreNotReachableThroughTheDispatcher) {
  for (const char* channel : {"chat:confirm-tool", "ai:confirm-tool", "chat:send-message", "chat:cancel"}) {
    auto answer = dispatch_ipc_channel(*state, channel, Json{{"callId", "c"}, {"confirmed", true}});
    ASSERT_FALSE(answer.ok()) << channel;
    EXPECT_EQ(answer.error(), std::string("Zarvo host does not recognize channel `") + channel + "`.");
  }
  auto results = with_store(*state, [](const AppStore& s) { return s.session_tool_results.size(); }).value();
  EXPECT_EQ(results, 0u);
}

TEST_F(ChatChannel, UnknownChannelDoesNothing) { EXPECT_TRUE(handle_chat_channel(*state, "chat:other", Json(1)).ok()); }

TEST_F(ChatChannel, CancelTarget) {
  EXPECT_EQ(cancel_target_session(*state, Json::object()), "tool-confirmation");
  ASSERT_TRUE(testing::add_chat_session(*state, "only", std::nullopt));
  struct Case {
    Json payload;
    std::string want;
  } cases[] = {{Json{{"sessionId", " s1 "}}, "s1"},
               {Json(" s2 "), " s2 "},  // a bare text is taken whole
               {Json(""), ""},
               {Json{{"sessionId", "  "}}, "only"},
               {Json::object(), "only"},
               {Json(5), "only"}};
  for (const Case& c : cases) EXPECT_EQ(cancel_target_session(*state, c.payload), c.want) << c.payload.dump();
}

TEST_F(ChatChannel, CancelMarksTheSessionAndTellsTheView) {
  ASSERT_TRUE(handle_chat_channel(*state, "ai:cancel", Json("idle")).ok());
  EXPECT_TRUE(chat_runtime_status(*state, "idle"));
  auto events = sink->named("runtime:event");
  ASSERT_EQ(events.size(), 1u);
  Json envelope = events[0].payload();
  EXPECT_EQ(envelope["sessionId"], "idle");
  EXPECT_EQ(envelope["payload"]["checkpointType"], "chat.cancelled");
  EXPECT_EQ(envelope["payload"]["summary"], "chat generation cancelled");
  EXPECT_EQ(envelope["payload"]["payload"], (Json{{"cancelled", true}, {"sessionId", "idle"}}));

  state->chat_runtime_state->entries.mark_broken();
  EXPECT_EQ(handle_chat_channel(*state, "chat:cancel", Json("idle")).error(), "chat runtime state lock 已损坏");
}

TEST_F(ChatChannel, CancelKillsTheSessionsStreamingChild) {
  // A stand-in for a streaming curl: a process in a group of its own.
  pid_t pid = testing::spawn_sleeping_group_child();
  ASSERT_GT(pid, 0);
  register_streaming_curl_child(*state, "streaming", make_shared_curl_child(pid));

  ASSERT_TRUE(handle_chat_channel(*state, "chat:cancel", Json{{"sessionId", "streaming"}}).ok());
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
}

TEST_F(ChatChannel, ConfirmationGoesToTheSessionOfItsApproval) {
  ASSERT_TRUE(edit_store(*state, [](AppStore& s) {
    s.chat_sessions.push_back({.id = "asking", .updated_at = "1"});
    s.chat_sessions.push_back({.id = "newest", .updated_at = "2"});
    return true;
  }));
  RuntimeApprovalRecord approval;
  approval.approval_id = "approval-1";
  approval.source_kind = "tool";
  approval.source_key = "k";
  approval.session_id = "asking";
  approval.call_id = "call-7";
  approval.name = "shell";
  ASSERT_TRUE(register_runtime_approval(*state, approval).ok());

  ASSERT_TRUE(handle_chat_channel(*state, "chat:confirm-tool", Json{{"callId", "call-7"}, {"confirmed", true}}).ok());
  ASSERT_TRUE(handle_chat_channel(*state, "ai:confirm-tool", Json{{"callId", "call-8"}}).ok());
  auto results = with_store(*state, [](const AppStore& s) { return s.session_tool_results; }).value();
  ASSERT_EQ(results.size(), 2u);
  EXPECT_EQ(results[0].session_id, "asking");
  EXPECT_TRUE(results[0].success);
  EXPECT_EQ(results[1].session_id, "newest");  // matched no approval
  EXPECT_FALSE(results[1].success);

  auto events = sink->named("runtime:event");
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].payload()["sessionId"], "asking");
  EXPECT_EQ(events[0].payload()["eventType"], "runtime:tool-end");
  EXPECT_EQ(events[1].payload()["sessionId"], "newest");
  EXPECT_NE(events[1].payload_text.find("用户已取消执行"), std::string::npos);
}

TEST(ChatUiLog, LineAndCut) {
  std::string at_limit(1198, 'x');    // with its quotes: 1200 characters
  std::string over_limit(1298, 'y');  // 1300 characters
  struct Case {
    Json payload;
    std::string want;
  } cases[] = {
      {Json::object(), "[runtime][ui] scope=unknown event=unknown payload=null"},
      {Json("text"), "[runtime][ui] scope=unknown event=unknown payload=null"},
      {Json{{"scope", " chat "}, {"event", "click"}, {"payload", {{"a", 1}}}},
       "[runtime][ui] scope=chat event=click payload={\"a\":1}"},
      {Json{{"scope", "v"}, {"event", "e"}, {"payload", at_limit}},
       "[runtime][ui] scope=v event=e payload=\"" + at_limit + "\""},
      {Json{{"scope", "v"}, {"event", "e"}, {"payload", over_limit}},
       "[runtime][ui] scope=v event=e payload=\"" + over_limit.substr(0, 1199) + "..."},
  };
  for (const Case& c : cases) EXPECT_EQ(ui_log_line(c.payload), c.want);
}

}  // namespace
}  // namespace zarvo
