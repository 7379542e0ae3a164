// The shared readers of time stamps and optional texts, and the two
// per-element steps memory search and maintenance take from the chat
// sessions: full-text hits and recent conversations.
#include <gtest/gtest.h>

#include "chat/chat_text_readers.h"
#include "session/chatroom_session_items.h"
#include "session/memory_session_steps.h"

namespace zarvo {
namespace {

TEST(TextReaders, MillisAndSortKeys) {
  struct Case {
    const char* text;
    int64_t millis;
    int64_t sort_key;
  };
  for (const Case& c : std::vector<Case>{{" 1700000000000 ", 1700000000000, 1700000000000},
                                         {" 42 ", 42, 42},
                                         {"-7", -7, -7},
                                         {"+", 0, 0},
                                         {"-", 0, 0},
                                         {"12a", 0, 0},
                                         {"99999999999999999999", 0, 0},
                                         {"1970-01-01T00:00:01Z", 0, 1000},
                                         {"2024-01-01", 0, 0},
                                         {"", 0, 0}}) {
    EXPECT_EQ(parse_millis_or_zero(c.text), c.millis) << c.text;
    EXPECT_EQ(timestamp_sort_key(c.text), c.sort_key) << c.text;
  }
  EXPECT_EQ(keep_if_not_blank(std::string(" a ")), " a ");
  EXPECT_FALSE(keep_if_not_blank(std::string("  ")));
  EXPECT_FALSE(keep_if_not_blank(std::nullopt));
}

TEST(MemorySteps, RecentConversationsByLabel) {
  auto session = [](std::string id, std::optional<Json> metadata) {
    ChatSessionRecord s;
    s.id = std::move(id);
    s.metadata = std::move(metadata);
    return s;
  };
  EXPECT_EQ(recent_conversation_candidate(session("s1", std::nullopt))->label, "unknown");
  EXPECT_EQ(recent_conversation_candidate(session("s2", Json{{"contextType", 3}}))->label, "unknown");
  EXPECT_EQ(recent_conversation_candidate(session("s3", Json{{"contextType", " team "}}))->label, "team");
  EXPECT_FALSE(recent_conversation_candidate(session("s4", Json{{"contextType", "Diagnostics"}})));
  EXPECT_FALSE(recent_conversation_candidate(session("s5", Json{{"contextType", " FILE "}})));
  EXPECT_FALSE(recent_conversation_candidate(session("context-session:x:y", Json{{"contextType", "team"}})));
}

TEST(MemorySteps, FullTextHitsPassTheFilter) {
  UserMemoryRecord kept;
  kept.id = "m1";
  kept.type = "fact";
  kept.content = std::string(181, 'x');
  kept.created_at = 5;
  UserMemoryRecord archived = kept;
  archived.id = "m2";
  archived.status = "archived";
  std::vector<UserMemoryRecord> memories{kept, archived};
  MemorySearchRequest request;
  auto hit = bm25_memory_search_hit(memories, request, {"m1", 2.5});
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit->content, std::string(179, 'x') + "…");
  EXPECT_EQ(hit->matched_fields, (std::vector<std::string>{"bm25"}));
  EXPECT_EQ(hit->time, 5);
  EXPECT_FALSE(bm25_memory_search_hit(memories, request, {"m2", 1}));
  EXPECT_FALSE(bm25_memory_search_hit(memories, request, {"none", 1}));
  request.include_archived = true;
  EXPECT_TRUE(bm25_memory_search_hit(memories, request, {"m2", 1}));
  request.scopes = {"project"};
  EXPECT_FALSE(bm25_memory_search_hit(memories, request, {"m1", 1}));
}

}  // namespace
}  // namespace zarvo
