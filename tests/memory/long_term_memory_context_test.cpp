// The long-term memories chosen for a turn: the search text with the
// session's hint, the index recall, the keyword recall when the index finds
// nothing, the limit, the active count and the rendering.
#include <gtest/gtest.h>

#include "app_state/store_access.h"
#include "memory/long_term_memory.h"
#include "memory/memory_search.h"
#include "records/chat_records.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

UserMemoryRecord memory(const std::string& id, const std::string& content, const std::string& type, int64_t created,
                        std::vector<std::string> tags = {}, std::optional<std::string> status = std::nullopt) {
  UserMemoryRecord m;
  m.id = id;
  m.content = content;
  m.type = type;
  m.tags = std::move(tags);
  m.created_at = created;
  m.status = std::move(status);
  return m;
}

class MemoryContext : public ::testing::Test {
 protected:
  void SetUp() override { state = testing::make_test_app_state(env, Json::object()); }

  void put(std::vector<UserMemoryRecord> memories, std::vector<ChatSessionRecord> sessions = {}) {
    ASSERT_TRUE(edit_store(*state, [&](AppStore& store) {
      store_list<UserMemoryRecord>(store) = memories;
      store_list<ChatSessionRecord>(store) = sessions;
      return false;
    }));
  }

  LongTermMemoryContext context(const std::string& query, std::optional<std::string> session, size_t limit) {
    auto r = long_term_memory_context(*state, query, session, limit);
    EXPECT_TRUE(r.ok());
    return r.ok() ? r.value() : LongTermMemoryContext{};
  }

  testing::TempEnv env;
  std::unique_ptr<AppState> state;
};

TEST_F(MemoryContext, BlankQueryTakesTheNewestActiveMemory) {
  UserMemoryRecord updated = memory("m3", "third", "note", 100);
  updated.updated_at = 500;
  put({memory("m1", "first", "fact", 300), memory("m2", "second", "fact", 200), updated,
       memory("old", "archived", "fact", 900, {}, "archived")});
  for (size_t limit : {0u, 1u}) {
    auto c = context("  ", std::nullopt, limit);
    EXPECT_EQ(c.query, "");
    EXPECT_EQ(c.active_memory_count, 3u);
    ASSERT_EQ(c.hit_count, 1u);
    EXPECT_EQ(c.hits[0].score, 0.35);
    EXPECT_EQ(c.text, "- [note] third");
  }
  auto all = context("", std::nullopt, 8);
  EXPECT_EQ(all.text, "- [note] third\n- [fact] first\n- [fact] second");
}

TEST_F(MemoryContext, HintFromTheSessionJoinsTheQuery) {
  ChatSessionRecord s;
  s.id = "s1";
  s.metadata = Json{{"advisorId", " a1 "}, {"contextType", 5}, {"intent", "plan"}, {"other", "x"}};
  put({memory("m1", "We CHAT A1 plan daily", "fact", 1)}, {s});
  EXPECT_EQ(context("chat", std::string("s1"), 8).query, "chat a1 plan");
  EXPECT_EQ(context("  ", std::string("s1"), 8).query, "a1 plan");
  EXPECT_EQ(context("chat", std::string("unknown"), 8).query, "chat");
  auto hit = context("chat", std::string("s1"), 8);
  ASSERT_EQ(hit.hit_count, 1u);
  EXPECT_EQ(hit.text, "- [fact] We CHAT A1 plan daily");
}

TEST_F(MemoryContext, NoMatchGivesTheNotice) {
  put({memory("m1", "tea", "fact", 1), memory("m2", "coffee", "fact", 2, {}, "archived")});
  auto c = context("coffee", std::nullopt, 8);
  EXPECT_EQ(c.hit_count, 0u);
  EXPECT_EQ(c.active_memory_count, 1u);
  EXPECT_EQ(c.text, "当前没有可注入的长期记忆。");
}

TEST_F(MemoryContext, ScoresThenNewestFirst) {
  put({memory("type-only", "x", "Travel", 9), memory("content", "travel plans", "fact", 1),
       memory("tag-old", "y", "fact", 2, {"TRAVEL"}), memory("tag-new", "z", "fact", 3, {"travel", "travel"}),
       memory("none", "nothing", "fact", 10)});
  // "rave" is no word of the index, so the keyword recall ranks.
  auto c = context("RAVE", std::nullopt, 8);
  std::vector<std::string> ids;
  for (const auto& h : c.hits) ids.push_back(h.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"content", "tag-new", "tag-old", "type-only"}));
  EXPECT_EQ(context("RAVE", std::nullopt, 2).hit_count, 2u);
  // A whole word is found by the index.
  auto indexed = context("Travel", std::nullopt, 8);
  ASSERT_EQ(indexed.hit_count, 4u);
  for (const auto& h : indexed.hits) EXPECT_EQ(h.matched_fields, std::vector<std::string>{"bm25"}) << h.id;
}

TEST(KeywordRecall, ScoreTable) {
  struct Case {
    UserMemoryRecord memory;
    std::string query;
    double score;  // 0: left out
    std::vector<std::string> fields;
  };
  const Case cases[] = {
      {memory("a", "Alpha beta", "note", 1), "beta", 0.9, {"content"}},
      {memory("a", "x", "Beta", 1), "beta", 0.4, {"type"}},
      {memory("a", "x", "y", 1, {"q", "BETA"}), "beta", 0.5, {"tags"}},
      {memory("a", "beta", "beta", 1, {"beta"}), "beta", 1.8, {"content", "type", "tags"}},
      {memory("a", "x", "y", 1), "beta", 0, {}},
      {memory("a", "x", "y", 1), "", 0.35, {"recent"}},
      {memory("a", "ÉTÉ À PARIS", "y", 1), "été", 0.9, {"content"}},
  };
  for (const auto& c : cases) {
    auto hits = keyword_recall_memories({c.memory}, c.query);
    if (c.score == 0) {
      EXPECT_TRUE(hits.empty());
      continue;
    }
    ASSERT_EQ(hits.size(), 1u);
    EXPECT_DOUBLE_EQ(hits[0].score, c.score);
    EXPECT_EQ(hits[0].matched_fields, c.fields);
  }
  auto long_hit = keyword_recall_memories({memory("a", std::string(200, 'k'), "t", 1)}, "k");
  ASSERT_EQ(long_hit.size(), 1u);
  EXPECT_EQ(long_hit[0].content, std::string(179, 'k') + "…");
  auto padded = keyword_recall_memories({memory("a", "  kept  ", "t", 1)}, "");
  EXPECT_EQ(padded[0].content, "kept");
}

}  // namespace
}  // namespace zarvo
