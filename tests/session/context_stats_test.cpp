// Context compaction of a session: when it qualifies, what the digest says,
// how rounds advance, the threshold setting and the statistics.
#include <gtest/gtest.h>

#include <string>

#include "app_state/app_store.h"
#include "session/context_stats.h"

namespace zarvo {
namespace {

ChatMessageRecord dialog_message(const std::string& session, const std::string& role, std::string content, int t) {
  ChatMessageRecord m;
  m.id = "message-" + std::to_string(t);
  m.session_id = session;
  m.role = role;
  m.content = std::move(content);
  m.created_at = std::to_string(t);
  return m;
}

// `n` alternating user/assistant messages of `chars` characters each.
AppStore store_with(size_t n, size_t chars, Json settings = Json::object()) {
  AppStore store;
  store.settings = std::move(settings);
  for (size_t i = 0; i < n; ++i)
    store.chat_messages.push_back(dialog_message("s", i % 2 == 0 ? "user" : "assistant",
                                                 std::string(chars, 'a' + i % 26), static_cast<int>(i + 1)));
  return store;
}

TEST(CompactThreshold, SettingForms) {
  struct Case {
    Json value;
    int64_t want;
  };
  const Case cases[] = {
      {" 20000 ", 20'000},
      {5000, 16'000},
      {"20k", 256'000},
      {12000.5, 256'000},
      {true, 256'000},
      {-3, 16'000},
      {"+30000", 30'000},
      {"", 256'000},
      {"-", 256'000},
      {"99999999999999999999", 256'000},
      {Json(18446744073709551615ull), 256'000},
      {300000, 300'000},
      {nullptr, 256'000},
  };
  for (const Case& c : cases) {
    AppStore store;
    store.settings = Json{{"torvane_compact_target_tokens", c.value}};
    EXPECT_EQ(session_compact_threshold(store), c.want) << c.value.dump();
  }
  AppStore none;
  EXPECT_EQ(session_compact_threshold(none), 256'000);
}

TEST(Compaction, WhoQualifies) {
  // 12 messages of 21,334 characters estimate 64,002 tokens; a threshold of
  // 64,002 qualifies, 64,003 does not.
  struct Case {
    size_t n;
    size_t chars;
    int64_t threshold;
    bool force;
    bool qualifies;
  };
  const Case cases[] = {
      {11, 100'000, 16'000, false, false}, {11, 10, 16'000, true, true},      {9, 10, 256'000, true, true},
      {8, 10, 16'000, true, false},        {12, 21'334, 64'002, false, true}, {12, 21'334, 64'003, false, false},
      {12, 10, 256'000, true, true},
  };
  for (const Case& c : cases) {
    AppStore store = store_with(c.n, c.chars, Json{{"torvane_compact_target_tokens", c.threshold}});
    store.session_context_records.push_back(ChatSessionContextRecord{.session_id = "s", .compact_rounds = 3});
    auto record = archived_replies_digest(store, "s", "auto", c.force);
    EXPECT_EQ(record.has_value(), c.qualifies) << c.n << " " << c.force;
    EXPECT_EQ(store.session_context_records.size(), c.qualifies ? 1u : 0u);
    if (record) {
      EXPECT_EQ(record->compacted_message_count, static_cast<int64_t>(c.n) - 8);
      EXPECT_EQ(record->tail_message_count, 8);
      EXPECT_EQ(record->compact_rounds, c.force ? 4 : 3);
      EXPECT_EQ(store.session_context_records[0], *record);
    }
  }
}

TEST(Compaction, RoundsAdvanceOnlyWhenForced) {
  struct Case {
    std::optional<int64_t> existing;
    bool force;
    int64_t want;
  };
  const Case cases[] = {{std::nullopt, false, 1}, {std::nullopt, true, 1}, {3, true, 4}, {3, false, 3}, {0, false, 1}};
  for (const Case& c : cases) {
    AppStore store = store_with(12, 100'000);
    if (c.existing)
      store.session_context_records.push_back(
          ChatSessionContextRecord{.session_id = "s", .compact_rounds = *c.existing});
    auto record = archived_replies_digest(store, "s", "manual", c.force);
    ASSERT_TRUE(record);
    EXPECT_EQ(record->compact_rounds, c.want);
    EXPECT_EQ(record->summary_source, "manual");
  }
}

TEST(Compaction, DigestLines) {
  AppStore store;
  // Archived: a user message with tabs and line breaks, a 300-character
  // reply; then 8 recent ones.
  store.chat_messages.push_back(dialog_message("s", "user", "first\tline\n\nsecond", 1));
  store.chat_messages.push_back(dialog_message("s", "assistant", std::string(300, 'r'), 2));
  store.chat_messages.push_back(dialog_message("s", "system", "not dialog", 3));
  for (int i = 0; i < 8; ++i)
    store.chat_messages.push_back(dialog_message("s", i % 2 ? "assistant" : "user", "recent", 10 + i));
  // A time that only byte order can place sorts after the numbers.
  store.chat_messages.push_back(dialog_message("s", "user", "last user", 0));
  store.chat_messages.back().created_at = "99a";
  auto record = archived_replies_digest(store, "s", "manual", true);
  ASSERT_TRUE(record);
  EXPECT_EQ(record->total_message_count, 11);
  EXPECT_EQ(record->summary,
            "Archived 3 messages (2 user / 1 assistant) from this session. Conversation started with: first line "
            "second Latest archived user intent: recent Latest archived assistant reply: " +
                std::string(219, 'r') + "\u2026");
  EXPECT_EQ(record->first_user_message, "first line second");
  EXPECT_EQ(record->last_user_message, "last user");
  EXPECT_EQ(record->summary.find('\n'), std::string::npos);
  EXPECT_EQ(record->summary_chars, static_cast<int64_t>(record->summary.size()) - 2);

  AppStore only_replies = store_with(0, 0);
  for (int i = 0; i < 9; ++i) only_replies.chat_messages.push_back(dialog_message("s", "assistant", "r", i + 1));
  auto replies = archived_replies_digest(only_replies, "s", "manual", true);
  ASSERT_TRUE(replies);
  EXPECT_EQ(replies->summary,
            "Archived 1 messages (0 user / 1 assistant) from this session. Latest archived assistant reply: r");
  EXPECT_EQ(replies->first_user_message, std::nullopt);

  AppStore long_first = store_with(0, 0);
  long_first.chat_messages.push_back(dialog_message("s", "user", std::string(300, 'u'), 1));
  for (int i = 0; i < 8; ++i) long_first.chat_messages.push_back(dialog_message("s", "assistant", "r", i + 2));
  auto clipped = archived_replies_digest(long_first, "s", "manual", true);
  ASSERT_TRUE(clipped);
  EXPECT_NE(clipped->summary.find("Conversation started with: " + std::string(179, 'u') + "\u2026 Latest"),
            std::string::npos);
}

TEST(ContextStats, WithAndWithoutARecord) {
  AppStore store = store_with(20, 10);
  Json before = session_context_stats(store, "s");
  EXPECT_EQ(before.at("totalMessages"), 20);
  EXPECT_EQ(before.at("estimatedTotalTokens"), 50);
  EXPECT_EQ(before.at("estimatedEffectiveTokens"), 50);
  EXPECT_EQ(before.at("effectiveMessages"), 20);
  EXPECT_EQ(before.at("recentMessageCount"), 8);
  EXPECT_EQ(before.at("compactedMessageCount"), 0);
  EXPECT_TRUE(before.at("compactUpdatedAt").is_null());
  EXPECT_EQ(before.at("compactThreshold"), 256'000);
  EXPECT_EQ(session_context_summary(store, "s"), Json(nullptr));

  auto record = archived_replies_digest(store, "s", "manual", true);
  ASSERT_TRUE(record);
  Json after = session_context_stats(store, "s");
  EXPECT_EQ(after.at("effectiveMessages"), 9);
  EXPECT_EQ(after.at("compactedMessageCount"), 12);
  EXPECT_EQ(after.at("estimatedEffectiveTokens"), (80 + record->summary_chars + 3) / 4);
  EXPECT_EQ(after.at("compactUpdatedAt"), record->updated_at);
  EXPECT_DOUBLE_EQ(after.at("compactRatio").get<double>(),
                   after.at("estimatedEffectiveTokens").get<double>() / 256000.0);
  EXPECT_EQ(session_context_summary(store, "s").size(), 13u);

  Json empty = session_context_stats(store, "nobody");
  EXPECT_EQ(empty.at("totalMessages"), 0);
  EXPECT_EQ(empty.at("compactRatio"), 0.0);
  EXPECT_EQ(count_session_dialog_messages(store, "s"), 20u);
}

TEST(ContextStats, RecordsReadFromFilesAreTakenAsTheyAre) {
  struct Case {
    int64_t compacted;
    int64_t summary_chars;
    int64_t effective_tokens;
    int64_t effective_messages;
  };
  // 20 messages of 10 characters: 50 tokens in all, the last 8 hold 80
  // characters.
  const Case cases[] = {{0, 40, 50, 20}, {1, 40, 30, 9}, {1, -1000, 0, 9}};
  for (const Case& c : cases) {
    AppStore store = store_with(20, 10);
    store.session_context_records.push_back(ChatSessionContextRecord{.session_id = "s",
                                                                     .compacted_message_count = c.compacted,
                                                                     .compact_rounds = 2,
                                                                     .summary_chars = c.summary_chars});
    Json stats = session_context_stats(store, "s");
    EXPECT_EQ(stats.at("estimatedEffectiveTokens"), c.effective_tokens) << c.compacted << " " << c.summary_chars;
    EXPECT_EQ(stats.at("effectiveMessages"), c.effective_messages);
    EXPECT_EQ(stats.at("compactRounds"), 2);
    EXPECT_EQ(stats.at("summaryChars"), c.summary_chars);
  }
}

TEST(ContextStats, SummaryTextFallsBackToTheFirstUserMessage) {
  AppStore store;
  store.chat_messages.push_back(dialog_message("s", "assistant", "hello", 1));
  store.chat_messages.push_back(dialog_message("s", "user", " " + std::string(130, 'q') + " ", 10));
  store.chat_messages.push_back(dialog_message("s", "user", "later", 9));
  EXPECT_EQ(first_user_message_text(store, "s"), "later");
  store.session_context_records.push_back(ChatSessionContextRecord{.session_id = "s", .summary = " \t "});
  store.chat_messages.pop_back();
  EXPECT_EQ(first_user_message_text(store, "s"), std::string(119, 'q') + "\u2026");
  store.session_context_records[0].summary = " kept as stored ";
  EXPECT_EQ(first_user_message_text(store, "s"), " kept as stored ");
  EXPECT_EQ(first_user_message_text(store, "none"), "");
}

}  // namespace
}  // namespace zarvo
