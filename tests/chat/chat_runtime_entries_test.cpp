// Running chat generations' entries: their life through begin, updates and
// cancel, the text shown to the window and its end at a cancel, the trace
// lines and the rule that keeps a streamed turn to one of them, and the
// broken lock.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "llm_transport/chat_runtime_entries.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

class ChatRuntimeEntries : public ::testing::Test {
 protected:
  testing::TempEnv env;
  std::unique_ptr<AppState> state = testing::make_test_app_state(env, Json{{"debug_log_enabled", true}});

  ChatRuntimeEntry entry(const std::string& id) {
    return chat_runtime_entry_copy(*state, id).value_or(ChatRuntimeEntry{});
  }

  // The runtime-state trace lines kept in the store, oldest first, without
  // their time stamps.
  std::vector<std::string> state_lines() {
    std::vector<std::string> lines = with_store(*state, [](const AppStore& s) { return s.debug_logs; }).value();
    std::vector<std::string> out;
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
      size_t at = it->find("[runtime][state][chat]");
      if (at != std::string::npos) out.push_back(it->substr(at));
    }
    return out;
  }
};

TEST_F(ChatRuntimeEntries, LifeOfOneSession) {
  EXPECT_FALSE(chat_runtime_status(*state, "s"));
  EXPECT_FALSE(chat_runtime_entry_copy(*state, "s"));

  // A cancel without an entry makes one.
  ASSERT_TRUE(end_chat_runtime_entry(*state, "s").ok());
  ChatRuntimeEntry cancelled = entry("s");
  EXPECT_EQ(cancelled.session_id, "s");
  EXPECT_FALSE(cancelled.is_processing);
  EXPECT_EQ(cancelled.partial_response, "");
  EXPECT_EQ(cancelled.error, std::optional<std::string>("cancelled"));
  EXPECT_TRUE(cancelled.cancel_requested);
  EXPECT_TRUE(chat_runtime_status(*state, "s"));

  // An update keeps the mark; only a begin clears it.
  ASSERT_TRUE(update_chat_runtime_entry(*state, "s", true, "part", std::nullopt).ok());
  EXPECT_TRUE(chat_runtime_status(*state, "s"));
  EXPECT_EQ(entry("s").error, std::nullopt);
  ASSERT_TRUE(begin_chat_runtime_entry(*state, "s").ok());
  EXPECT_FALSE(chat_runtime_status(*state, "s"));
  EXPECT_TRUE(entry("s").is_processing);
  EXPECT_EQ(entry("s").partial_response, "");

  // A cancel keeps the text produced so far.
  ASSERT_TRUE(update_chat_runtime_entry(*state, "s", true, "so far", std::nullopt).ok());
  ASSERT_TRUE(end_chat_runtime_entry(*state, "s").ok());
  EXPECT_EQ(entry("s").partial_response, "so far");
  EXPECT_GT(entry("s").updated_at, 0u);

  EXPECT_EQ(chat_runtime_entry_to_value(entry("s")), (Json{{"cancelRequested", true},
                                                           {"error", "cancelled"},
                                                           {"isProcessing", false},
                                                           {"partialResponse", "so far"},
                                                           {"sessionId", "s"},
                                                           {"updatedAt", entry("s").updated_at}}));
  remove_chat_runtime_entry(*state, "s");
  EXPECT_FALSE(chat_runtime_entry_copy(*state, "s"));
}

// The pieces the window is sent: each is sent and kept while the turn runs
// (a later round a paragraph apart, through the turn's own updates), none
// once the cancel is marked, and the next turn starts from nothing.
TEST_F(ChatRuntimeEntries, ShownTextStopsAtTheCancel) {
  std::vector<std::string> sent;
  auto shown = [&](const std::string& piece, bool first) {
    return stream_chat_runtime_shown(*state, "s", piece, first, [&] { sent.push_back(piece); });
  };
  ASSERT_TRUE(begin_chat_runtime_entry(*state, "s").ok());
  EXPECT_TRUE(shown("一、", true));
  EXPECT_TRUE(shown("二、", false));
  // The loop's own update between rounds keeps what was shown.
  ASSERT_TRUE(update_chat_runtime_entry(*state, "s", true, "", std::nullopt).ok());
  EXPECT_TRUE(shown("三", true));
  EXPECT_EQ(entry("s").partial_response, "三");
  EXPECT_EQ(chat_runtime_shown_text(*state, "s"), "一、二、\n\n三");
  EXPECT_TRUE(send_unless_cancelled(*state, "s", [&] { sent.push_back("thought"); }));

  ASSERT_TRUE(end_chat_runtime_entry(*state, "s").ok());
  EXPECT_FALSE(shown("四", false));
  EXPECT_FALSE(send_unless_cancelled(*state, "s", [&] { sent.push_back("late thought"); }));
  ASSERT_TRUE(update_chat_runtime_entry(*state, "s", false, "", std::string("cancelled")).ok());
  EXPECT_EQ(chat_runtime_shown_text(*state, "s"), "一、二、\n\n三");
  EXPECT_EQ(sent, (std::vector<std::string>{"一、", "二、", "三", "thought"}));

  ASSERT_TRUE(begin_chat_runtime_entry(*state, "s").ok());
  EXPECT_EQ(chat_runtime_shown_text(*state, "s"), "");
  EXPECT_EQ(chat_runtime_shown_text(*state, "other"), "");
}

TEST(ChatRuntimeUpdateRule, LogsOnlyChangesThatMatter) {
  auto make = [](bool processing, std::string partial, std::optional<std::string> error) {
    ChatRuntimeEntry e;
    e.session_id = "s";
    e.is_processing = processing;
    e.partial_response = std::move(partial);
    e.error = std::move(error);
    return e;
  };
  struct Case {
    const char* name;
    std::optional<ChatRuntimeEntry> previous;
    ChatRuntimeEntry next;
    bool logs;
  } cases[] = {
      {"no previous entry", std::nullopt, make(true, "", std::nullopt), true},
      {"processing changed", make(true, "abc", std::nullopt), make(false, "abc", std::nullopt), true},
      {"error appears", make(false, "", std::nullopt), make(false, "", "boom"), true},
      {"error text changes", make(false, "", "a"), make(false, "", "b"), true},
      {"first text", make(true, "", std::nullopt), make(true, "a", std::nullopt), true},
      {"text grows", make(true, "a", std::nullopt), make(true, "ab", std::nullopt), false},
      {"same error, text grows", make(false, "a", "x"), make(false, "ab", "x"), false},
      {"nothing at all", make(false, "", std::nullopt), make(false, "", std::nullopt), false},
      {"text emptied", make(true, "a", std::nullopt), make(true, "", std::nullopt), false},
  };
  for (const Case& c : cases) {
    const ChatRuntimeEntry* previous = c.previous ? &*c.previous : nullptr;
    EXPECT_EQ(runtime_update_should_log(previous, c.next), c.logs) << c.name;
  }
}

TEST_F(ChatRuntimeEntries, StreamedTurnWritesOneUpdateLine) {
  ASSERT_TRUE(begin_chat_runtime_entry(*state, "s").ok());
  ASSERT_TRUE(stream_chat_runtime_partial(*state, "s", "你好", true).ok());
  for (int i = 0; i < 5; ++i) ASSERT_TRUE(stream_chat_runtime_partial(*state, "s", "!", false).ok());
  EXPECT_EQ(entry("s").partial_response, "你好!!!!!");
  // A new attempt's first piece starts the text again.
  ASSERT_TRUE(stream_chat_runtime_partial(*state, "s", "x", true).ok());
  EXPECT_EQ(entry("s").partial_response, "x");
  ASSERT_TRUE(update_chat_runtime_entry(*state, "s", false, "done", std::nullopt).ok());
  ASSERT_TRUE(end_chat_runtime_entry(*state, "s").ok());
  EXPECT_EQ(state_lines(),
            (std::vector<std::string>{
                "[runtime][state][chat] session=s processing=true cancel_requested=false error=none",
                // Two Chinese characters: 2, not their 6 bytes.
                "[runtime][state][chat] session=s processing=true partial_chars=2 had_partial=true error=none",
                "[runtime][state][chat] session=s processing=false partial_chars=4 had_partial=true error=none",
                "[runtime][state][chat] session=s processing=false cancel_requested=true error=cancelled"}));
}

TEST_F(ChatRuntimeEntries, BrokenLock) {
  ASSERT_TRUE(end_chat_runtime_entry(*state, "s").ok());
  state->chat_runtime_state->entries.mark_broken();
  EXPECT_EQ(begin_chat_runtime_entry(*state, "s").error(), "chat runtime state lock 已损坏");
  EXPECT_EQ(update_chat_runtime_entry(*state, "s", true, "x", std::nullopt).error(), "chat runtime state lock 已损坏");
  EXPECT_EQ(end_chat_runtime_entry(*state, "s").error(), "chat runtime state lock 已损坏");
  EXPECT_FALSE(chat_runtime_status(*state, "s"));
  remove_chat_runtime_entry(*state, "s");
}

}  // namespace
}  // namespace zarvo
