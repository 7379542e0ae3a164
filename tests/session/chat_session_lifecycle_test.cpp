// Chat session lifecycle on a store: titles, metadata, context-bound
// sessions and their ids, forks, removal, the prune beyond 10,000 sessions
// and "latest".
#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "records/session_context_record.h"
#include "records/session_runtime_records.h"
#include "session/chat_session_lifecycle.h"

namespace zarvo {
namespace {

ChatSessionRecord session(const std::string& id, const std::string& updated, const std::string& title = "t") {
  ChatSessionRecord s;
  s.id = id;
  s.title = title;
  s.created_at = "1000000000000";
  s.updated_at = updated;
  return s;
}

ChatMessageRecord message(const std::string& id, const std::string& session_id, const std::string& role) {
  ChatMessageRecord m;
  m.id = id;
  m.session_id = session_id;
  m.role = role;
  m.content = "c-" + id;
  m.created_at = "1";
  return m;
}

template <class Row>
Row row_of(const std::string& session_id) {
  Row r;
  r.session_id = session_id;
  return r;
}

TEST(SessionTitles, Normalized) {
  const std::pair<std::string, std::string> cases[] = {
      {"   ", "New Chat"}, {"\u3000", "New Chat"}, {"", "New Chat"}, {"  Plan  ", "Plan"}, {"a b", "a b"}};
  for (const auto& [in, out] : cases) EXPECT_EQ(normalize_session_title(in), out) << in;
}

TEST(ChatSessionLifecycle, CreateRenameAndMetadata) {
  AppStore store;
  auto a = create_chat_session(store, "  ", std::nullopt);
  auto b = create_chat_session(store, " Plan ", Json{{"k", 1}});
  EXPECT_EQ(a.title, "New Chat");
  EXPECT_EQ(b.title, "Plan");
  EXPECT_TRUE(a.id.starts_with("session-"));
  EXPECT_NE(a.id, b.id);
  EXPECT_EQ(a.created_at, a.updated_at);
  EXPECT_FALSE(a.metadata.has_value());
  ASSERT_EQ(store.chat_sessions.size(), 2u);
  EXPECT_EQ(store.chat_sessions[1], b);

  store.chat_sessions[1].updated_at = "0";
  auto renamed = rename_chat_session(store, b.id, " ");
  ASSERT_TRUE(renamed.has_value());
  EXPECT_EQ(renamed->title, "New Chat");
  EXPECT_NE(store.chat_sessions[1].updated_at, "0");
  EXPECT_FALSE(rename_chat_session(store, "missing", "x").has_value());

  EXPECT_TRUE(set_chat_session_metadata(store, b.id, std::nullopt));
  EXPECT_FALSE(store.chat_sessions[1].metadata.has_value());
  EXPECT_FALSE(set_chat_session_metadata(store, "missing", Json::object()));
}

TEST(ChatSessionLifecycle, ContextBoundSessions) {
  AppStore store;
  auto first = ensure_context_session(store, "advisor-discussion", "adv-1", "Talk", std::nullopt);
  EXPECT_EQ(first.id, "context-session:advisor-discussion:adv-1");
  EXPECT_EQ(*first.metadata, (Json{{"contextType", "advisor-discussion"},
                                   {"contextId", "adv-1"},
                                   {"advisorId", "adv-1"},
                                   {"isContextBound", true}}));
  store.chat_sessions[0].metadata->emplace("extra", 1);
  store.chat_sessions[0].updated_at = "0";
  auto again = ensure_context_session(store, "advisor-discussion", "adv-1", "Other", " start ");
  EXPECT_EQ(store.chat_sessions.size(), 1u);
  EXPECT_EQ(again.title, "Talk");
  EXPECT_EQ(again.metadata->at("extra"), 1);
  EXPECT_EQ(again.metadata->at("initialContext"), "start");
  EXPECT_NE(again.updated_at, "0");

  EXPECT_EQ(ensure_context_session(store, "file", "docs/a.md", "", std::nullopt).id, "context-session:file:docs-a-md");
  EXPECT_EQ(ensure_context_session(store, "file", "docs\\a.md", "", std::nullopt).id, "context-session:file:docs-a-md");
  EXPECT_EQ(ensure_context_session(store, "file", "", "", std::nullopt).id, "context-session:file:root");
  EXPECT_EQ(store.chat_sessions.size(), 3u);

  auto bound = create_context_bound_session(store, "chat", "c1", "T", "  ");
  EXPECT_TRUE(bound.id.starts_with("session-"));
  EXPECT_FALSE(bound.metadata->contains("initialContext"));
  EXPECT_FALSE(bound.metadata->contains("advisorId"));
  EXPECT_EQ(store.chat_sessions.back(), bound);
}

TEST(ChatSessionLifecycle, ForkCopiesMessagesAndContextButNotRecords) {
  AppStore store;
  store.chat_sessions.push_back(session("src", "5", "Ideas"));
  store.chat_sessions.back().metadata = Json{{"contextType", "chat"}};
  store.chat_messages = {message("m1", "src", "user"), message("x", "other", "user"), message("m2", "src", "assistant"),
                         message("m3", "src", "system")};
  store.session_transcript_records = {row_of<SessionTranscriptRecord>("src"), row_of<SessionTranscriptRecord>("src")};
  store.session_checkpoints = {row_of<SessionCheckpointRecord>("src")};
  auto context = row_of<ChatSessionContextRecord>("src");
  context.summary = "digest";
  store.session_context_records = {context};

  auto fork = fork_chat_session(store, "src");
  ASSERT_TRUE(fork.has_value());
  EXPECT_EQ(fork->session.title, "Ideas (Fork)");
  EXPECT_EQ(fork->session.metadata, store.chat_sessions[0].metadata);
  EXPECT_EQ(fork->transcript_count, 2);
  EXPECT_EQ(fork->checkpoint_count, 1);
  ASSERT_EQ(store.chat_messages.size(), 7u);
  std::set<std::string> ids;
  for (size_t i = 4; i < 7; ++i) {
    const auto& copy = store.chat_messages[i];
    EXPECT_EQ(copy.session_id, fork->session.id);
    EXPECT_EQ(copy.created_at, fork->session.created_at);
    EXPECT_TRUE(copy.id.starts_with("message-"));
    ids.insert(copy.id);
  }
  EXPECT_EQ(ids.size(), 3u);
  EXPECT_EQ(store.chat_messages[4].content, "c-m1");
  EXPECT_EQ(store.chat_messages[6].content, "c-m3");
  ASSERT_EQ(store.session_context_records.size(), 2u);
  EXPECT_EQ(store.session_context_records[1].summary, "digest");
  EXPECT_EQ(store.session_context_records[1].updated_at, fork->session.created_at);
  EXPECT_EQ(store.session_transcript_records.size(), 2u);
  EXPECT_FALSE(fork_chat_session(store, "missing").has_value());
  EXPECT_EQ(store.chat_sessions.size(), 2u);
}

TEST(ChatSessionLifecycle, DeleteRemovesEveryRowOfTheSession) {
  AppStore store;
  store.chat_sessions = {session("a", "1"), session("b", "2")};
  store.chat_messages = {message("m1", "a", "user"), message("m2", "b", "user"), message("m3", "a", "user")};
  store.session_transcript_records = {row_of<SessionTranscriptRecord>("a")};
  store.session_checkpoints = {row_of<SessionCheckpointRecord>("a"), row_of<SessionCheckpointRecord>("b")};
  store.session_tool_results = {row_of<SessionToolResultRecord>("a")};
  store.session_context_records = {row_of<ChatSessionContextRecord>("a")};
  delete_chat_session_records(store, "a");
  ASSERT_EQ(store.chat_sessions.size(), 1u);
  EXPECT_EQ(store.chat_sessions[0].id, "b");
  ASSERT_EQ(store.chat_messages.size(), 1u);
  EXPECT_EQ(store.chat_messages[0].id, "m2");
  EXPECT_TRUE(store.session_transcript_records.empty());
  EXPECT_EQ(store.session_checkpoints.size(), 1u);
  EXPECT_TRUE(store.session_tool_results.empty());
  EXPECT_TRUE(store.session_context_records.empty());
}

TEST(ChatSessionLifecycle, PruneBeyondTenThousand) {
  AppStore store;
  for (int i = 0; i < 9999; ++i) store.chat_sessions.push_back(session("s" + std::to_string(i), "1700000000500"));
  store.chat_sessions.insert(store.chat_sessions.begin() + 10, session("old-a", "1700000000000"));
  EXPECT_TRUE(prune_chat_sessions_over_limit(store).empty());  // exactly 10,000
  // The 10,001st: two share the oldest time, and the later one in the store goes.
  store.chat_sessions.insert(store.chat_sessions.begin() + 5000, session("old-b", "1700000000000"));
  store.chat_messages = {message("m1", "old-b", "user"), message("m2", "old-a", "user")};
  store.session_checkpoints = {row_of<SessionCheckpointRecord>("old-b")};
  EXPECT_EQ(prune_chat_sessions_over_limit(store), (std::vector<std::string>{"old-b"}));
  EXPECT_EQ(store.chat_sessions.size(), 10000u);
  EXPECT_EQ(store.chat_sessions[10].id, "old-a");
  ASSERT_EQ(store.chat_messages.size(), 1u);
  EXPECT_EQ(store.chat_messages[0].id, "m2");
  EXPECT_TRUE(store.session_checkpoints.empty());
}

// Many beyond the limit among many equal times: the sessions that go, and
// their order, are those of a stable sort of the whole list, newest first.
TEST(ChatSessionLifecycle, PruneMatchesAStableSortOfTheWholeList) {
  for (size_t extra : {1u, 2u, 37u, 600u}) {
    AppStore store;
    uint32_t seed = 12345 + static_cast<uint32_t>(extra);
    for (size_t i = 0; i < 10000 + extra; ++i) {
      seed = seed * 1103515245u + 12345u;
      store.chat_sessions.push_back(
          session("s" + std::to_string(i), std::to_string(1700000000000 + (seed >> 16) % 50)));
    }
    std::vector<ChatSessionRecord> by_time = store.chat_sessions;
    std::stable_sort(by_time.begin(), by_time.end(),
                     [](const auto& a, const auto& b) { return a.updated_at > b.updated_at; });
    std::vector<std::string> expected;
    for (size_t i = 10000; i < by_time.size(); ++i) expected.push_back(by_time[i].id);
    std::vector<std::string> kept;
    for (const auto& s : store.chat_sessions)
      if (std::find(expected.begin(), expected.end(), s.id) == expected.end()) kept.push_back(s.id);

    EXPECT_EQ(prune_chat_sessions_over_limit(store), expected) << extra;
    ASSERT_EQ(store.chat_sessions.size(), 10000u);
    for (size_t i = 0; i < kept.size(); ++i) ASSERT_EQ(store.chat_sessions[i].id, kept[i]) << extra;
  }
}

TEST(ResolveSessionIdOrLatest, Cases) {
  AppStore store;
  EXPECT_EQ(resolve_session_id_or_latest(store, std::nullopt), std::nullopt);
  EXPECT_EQ(resolve_session_id_or_latest(store, " s1 "), "s1");
  store.chat_sessions = {session("a", "2"), session("b", "3"), session("c", "3"), session("d", "1")};
  for (const auto& given :
       {std::optional<std::string>{}, std::optional<std::string>{"latest"}, std::optional<std::string>{"  "}})
    EXPECT_EQ(resolve_session_id_or_latest(store, given), "c");
  EXPECT_EQ(resolve_session_id_or_latest(store, "Latest"), "Latest");
}

}  // namespace
}  // namespace zarvo
