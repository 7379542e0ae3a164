// A store of the older layout (its sessions and their messages in the store
// file, no session files) through `zarvo --headless`: the program answers
// before it lays the sessions out, and once the store writer ran every
// session has its file with its messages, listed in the index.
#include <gtest/gtest.h>

#include <signal.h>

#include <filesystem>
#include <string>

#include "app_state/app_store.h"
#include "app_state/session_files.h"
#include "support/headless_session.h"
#include "support/saved_sessions_home.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

constexpr int kSessions = 300;

std::string session_id(int n) { return "session-" + std::to_string(n); }

size_t session_files_in(const fs::path& folder) {
  size_t count = 0;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec); !ec && it != fs::directory_iterator(); it.increment(ec))
    if (it->path().extension() == ".jsonl") ++count;
  return count;
}

TEST(OlderLayoutStart, AnswersFirstAndLaysEverySessionOutAfter) {
  testing::TempEnv env;
  const fs::path store_path = env.app_data() / "zarvo-state.json";
  AppStore store = testing::initial_local_store();
  for (int n = 0; n < kSessions; ++n) {
    ChatSessionRecord header;
    header.id = session_id(n);
    header.title = "会话 " + std::to_string(n);
    header.created_at = header.updated_at = std::to_string(1700000000000 + n);
    store.chat_sessions.push_back(header);
    for (int m = 0; m < 2; ++m) store.chat_messages.push_back(testing::saved_message(header.id, m));
  }
  testing::write_file(store_path, record_text(store));
  ASSERT_NE(testing::read_file(store_path).find("message 1 of " + session_id(kSessions - 1)), std::string::npos);
  const fs::path sessions = env.app_data() / "sessions";

  // The writer's first pass waits until a change is waited for: a start
  // that wrote the sessions itself has them on disk at its answer.
  testing::ScopedVariables variables;
  variables.set("ZARVO_STORE_WRITER_DELAY_MS", "600000");
  testing::HeadlessSession app(ZARVO_PROGRAM);
  Json listed = testing::reply_value(app.invoke(1, "chat:get-sessions", nullptr));
  EXPECT_EQ(session_files_in(sessions), 0u);
  EXPECT_FALSE(fs::exists(sessions / "index.json"));
  ASSERT_TRUE(listed.is_array()) << listed.dump();
  EXPECT_EQ(listed.size(), static_cast<size_t>(kSessions));
  Json messages = testing::reply_value(app.invoke(2, "chat:get-messages", session_id(7)));
  ASSERT_TRUE(messages.is_array()) << messages.dump();
  EXPECT_EQ(messages.size(), 2u);
  // A change someone waits for has the writer's pass run now; once it is
  // answered every session is on disk, also after a kill.
  Json saved = app.invoke(3, "db:save-settings", Json{{"image_size", "1024x1024"}});
  EXPECT_EQ(saved.value("ok", false), true) << saved.dump();
  EXPECT_EQ(session_files_in(sessions), static_cast<size_t>(kSessions));
  auto index = read_session_index(store_path);
  ASSERT_TRUE(index.ok()) << index.error();
  EXPECT_EQ(index->size(), static_cast<size_t>(kSessions));
  for (int n = 0; n < kSessions; ++n) {
    auto written = read_session_file_messages(store_path, session_id(n));
    ASSERT_TRUE(written.ok()) << session_id(n) << ": " << written.error();
    ASSERT_EQ(written->size(), 2u) << session_id(n);
    EXPECT_EQ(written->at(1).content, "message 1 of " + session_id(n));
  }
  ASSERT_EQ(::kill(app.pid(), SIGKILL), 0);
  app.finish();

  variables.unset("ZARVO_STORE_WRITER_DELAY_MS");
  testing::HeadlessSession again(ZARVO_PROGRAM);
  Json listed_again = testing::reply_value(again.invoke(1, "chat:get-sessions", nullptr));
  EXPECT_EQ(listed_again.size(), static_cast<size_t>(kSessions));
  Json read_again = testing::reply_value(again.invoke(2, "chat:get-messages", session_id(kSessions - 1)));
  ASSERT_TRUE(read_again.is_array()) << read_again.dump();
  EXPECT_EQ(read_again.size(), 2u);
  EXPECT_EQ(again.finish(), 0);
  EXPECT_EQ(session_files_in(sessions), static_cast<size_t>(kSessions));
}

}  // namespace
}  // namespace zarvo
