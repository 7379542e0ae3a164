// What a person typed survives a crash during the turn it starts: a chat
// send and a routed query store the session and the user's message on the
// disk before the model is asked, so a kill while the model answers keeps
// both. The store writer is slowed, so a message saved only with the turn's
// reply (or after the writer's usual delay) would be lost by the kill.
#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <thread>

#include "app_state/app_store.h"
#include "app_state/session_files.h"
#include "app_state/store_load.h"
#include "support/fake_provider.h"
#include "support/headless_session.h"
#include "support/official_chat_store.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::FakeProvider;
using testing::FakeReply;

TEST(TypedMessageKept, SessionAndMessageSurviveAKillWhileTheModelAnswers) {
  struct Case {
    const char* name;
    const char* channel;
    const char* cmd;
    const char* session;
  };
  const Case cases[] = {
      {"chat send", "chat:send-message", "ipc_send", "s-kept-send"},
      {"routed query", "runtime:query", "ipc_invoke", "s-kept-query"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    testing::TempEnv env;
    testing::ScopedVariables variables;
    variables.set("ZARVO_STORE_WRITER_DELAY_MS", "3000");
    FakeProvider provider;
    FakeReply stalled = FakeReply::sse({": opened\n\n"});
    stalled.stall = true;
    provider.script({stalled});
    testing::write_official_chat_store(env, provider);
    const std::string session = c.session;
    const std::string typed = std::string("别丢了我写的这段话 · ") + c.name;
    {
      testing::HeadlessSession app(ZARVO_PROGRAM);
      app.call(1, c.channel, Json{{"sessionId", session}, {"message", typed}}, c.cmd);
      for (int i = 0; i < 3000 && provider.request_count() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      ASSERT_GT(provider.request_count(), 0u) << "the model was never asked";
      ASSERT_EQ(kill(app.pid(), SIGKILL), 0);
    }
    provider.cut_bodies();
    const fs::path store_path = env.app_data() / "zarvo-state.json";
    AppStore store = load_app_store(store_path);
    bool listed = false;
    for (const ChatSessionRecord& record : store.chat_sessions) listed = listed || record.id == session;
    EXPECT_TRUE(listed) << "the session is not in the store";
    auto messages = read_session_file_messages(store_path, session);
    ASSERT_TRUE(messages.ok()) << messages.error();
    ASSERT_EQ(messages->size(), 1u);
    EXPECT_EQ((*messages)[0].role, "user");
    EXPECT_EQ((*messages)[0].content, typed);
  }
}

}  // namespace
}  // namespace zarvo
