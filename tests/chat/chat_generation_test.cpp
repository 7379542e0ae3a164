// One chat generation against the scripted provider: the stored turn with
// its checkpoint summary, the runtime entry after it, a cancel while the
// model answers (the part shown is kept as a stopped reply), and a
// generation without an application handle.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "chat/assistant_generation_request.h"
#include "chat/chat_generation.h"
#include "llm_transport/chat_runtime_entries.h"
#include "support/fake_provider.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

using testing::FakeProvider;
using testing::FakeReply;

FakeReply text_stream(const std::string& text) {
  return FakeReply::sse({testing::openai_delta_event({{"content", text}}),
                         testing::openai_delta_event(Json::object(), "stop"), testing::openai_done_event()});
}

class ChatGeneration : public ::testing::Test {
 protected:
  testing::TempEnv env;
  FakeProvider provider;
  std::unique_ptr<AppState> state = testing::make_test_app_state(env, testing::official_provider_settings(provider));

  AppStore store_copy() {
    return with_store(*state,
                      [](const AppStore& s) {
                        AppStore copy;
                        copy.chat_sessions = s.chat_sessions;
                        copy.chat_messages = s.chat_messages;
                        copy.session_checkpoints = s.session_checkpoints;
                        return copy;
                      })
        .value();
  }
};

TEST_F(ChatGeneration, StoredTurnAndClosedEntry) {
  provider.script({text_stream("答复全文")});
  ChatGenerationRequest request(WorkOrigin::user());
  request.message = "问题";
  request.display_content = "问题";
  request.kind = ChatGenerationKind::RuntimeQuery;
  auto result = run_chat_generation(state.get(), *state, request);
  ASSERT_TRUE(result.ok()) << result.error();
  EXPECT_EQ(result->session_id.rfind("session-", 0), 0u);
  EXPECT_EQ(result->response, "答复全文");
  EXPECT_TRUE(result->streamed);

  AppStore stored = store_copy();
  ASSERT_EQ(stored.chat_messages.size(), 2u);
  EXPECT_EQ(stored.chat_messages[0].content, "问题");
  EXPECT_EQ(stored.chat_messages[1].content, "答复全文");
  size_t turn_checkpoints = 0;
  for (const SessionCheckpointRecord& checkpoint : stored.session_checkpoints) {
    if (checkpoint.checkpoint_type != "runtime-query") continue;
    ++turn_checkpoints;
    EXPECT_EQ(checkpoint.summary, "Runtime query completed");
  }
  EXPECT_EQ(turn_checkpoints, 1u);

  ChatRuntimeEntry entry = chat_runtime_entry_copy(*state, result->session_id).value();
  EXPECT_FALSE(entry.is_processing);
  EXPECT_EQ(entry.partial_response, "答复全文");
  EXPECT_EQ(entry.error, std::nullopt);
}

TEST_F(ChatGeneration, TheLabelNamesASessionWithoutATitle) {
  ChatGenerationRequest daemon = build_assistant_generation_request("relay", "assistant-session:relay", "你好");
  EXPECT_EQ(daemon.label, "助手请求 · relay");
  EXPECT_EQ(daemon.title, "Assistant · relay");
  EXPECT_EQ(daemon.summary, "Assistant daemon handled relay");
  EXPECT_EQ(daemon.message, "你好");
  EXPECT_EQ(daemon.kind, ChatGenerationKind::AssistantDaemon);
  EXPECT_FALSE(daemon.model_config.has_value());

  provider.script({text_stream("答复")});
  ChatGenerationRequest request(WorkOrigin::user());
  request.message = "问题";
  request.display_content = "问题";
  request.label = "  一二三四五六七八九十甲乙丙丁戊己庚  ";
  request.kind = ChatGenerationKind::RuntimeQuery;
  auto result = run_chat_generation(state.get(), *state, request);
  ASSERT_TRUE(result.ok()) << result.error();
  AppStore stored = store_copy();
  ASSERT_EQ(stored.chat_sessions.size(), 1u);
  EXPECT_EQ(stored.chat_sessions[0].title, "一二三四五六七八九十甲乙丙丁戊");
  ASSERT_EQ(stored.chat_messages.size(), 2u);
  EXPECT_EQ(stored.chat_messages[0].content, "问题");
}

TEST_F(ChatGeneration, CancelWhileTheModelAnswers) {
  FakeReply slow = FakeReply::sse({testing::openai_delta_event({{"content", "一半"}})});
  slow.stall = true;
  provider.script({slow});
  ASSERT_TRUE(testing::add_chat_session(*state, "s-cancel", std::nullopt));
  ChatGenerationRequest request(WorkOrigin::user());
  request.message = "长文";
  request.display_content = "长文";
  request.session_id = "s-cancel";
  auto running = std::async(std::launch::async, [&] { return run_chat_generation(state.get(), *state, request); });
  // Cancel once the first text arrived.
  bool streaming = false;
  for (auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
       !streaming && std::chrono::steady_clock::now() < until;) {
    auto entry = chat_runtime_entry_copy(*state, "s-cancel");
    streaming = entry && !entry->partial_response.empty();
    if (!streaming) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(streaming);
  ASSERT_TRUE(end_chat_runtime_entry(*state, "s-cancel").ok());
  // The reply stalls until the provider stops, so only the cancel ends the
  // turn; the bound is a hang guard, not a measure.
  ASSERT_EQ(running.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  auto result = running.get();
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "chat generation cancelled");
  EXPECT_EQ(result.error_kind(), ErrorKind::Cancelled);
  // What the window was shown of the reply is kept, marked as stopped, and
  // the stopped turn records no checkpoint of a completed one.
  AppStore stored = store_copy();
  ASSERT_EQ(stored.chat_messages.size(), 2u);
  EXPECT_EQ(stored.chat_messages[0].content, "长文");
  EXPECT_EQ(stored.chat_messages[1].role, "assistant");
  EXPECT_EQ(stored.chat_messages[1].content, "一半");
  EXPECT_EQ(stored.chat_messages[1].metadata, std::optional<Json>(Json{{"stopped", true}}));
  for (const SessionCheckpointRecord& checkpoint : stored.session_checkpoints)
    EXPECT_NE(checkpoint.checkpoint_type, "chat-send") << checkpoint.summary;
  ChatRuntimeEntry entry = chat_runtime_entry_copy(*state, "s-cancel").value();
  EXPECT_FALSE(entry.is_processing);
  EXPECT_TRUE(entry.cancel_requested);
  EXPECT_EQ(entry.partial_response, "");
  EXPECT_EQ(entry.error, std::optional<std::string>("cancelled"));
}

TEST_F(ChatGeneration, WithoutApplicationHandle) {
  ChatGenerationRequest request(WorkOrigin::user());
  request.message = "x";
  auto result = run_chat_generation(nullptr, *state, request);
  ASSERT_FALSE(result.ok());
  EXPECT_EQ(result.error(), "App handle unavailable for runtime execution");
  EXPECT_EQ(provider.request_count(), 0u);
  EXPECT_EQ(store_copy().chat_messages.size(), 0u);
}

}  // namespace
}  // namespace zarvo
