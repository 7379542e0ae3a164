// Finding a chat session by id with the positions noted beside the list:
// the right session after sessions are removed, inserted, reordered or
// renamed, in copies and moved stores, and from several threads reading one
// snapshot.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <thread>

#include "app_state/app_store.h"
#include "app_state/session_lookup.h"

namespace zarvo {
namespace {

ChatSessionRecord session(const std::string& id) {
  return ChatSessionRecord{.id = id, .title = "t-" + id, .created_at = "1", .updated_at = "1"};
}

AppStore store_of(std::initializer_list<const char*> ids) {
  AppStore store;
  for (const char* id : ids) store.chat_sessions.push_back(session(id));
  return store;
}

std::string title_found(const AppStore& store, const std::string& id) {
  const ChatSessionRecord* found = find_chat_session(store, id);
  return found ? found->title : "(none)";
}

TEST(SessionLookup, NotedPositionsFollowTheList) {
  AppStore store = store_of({"a", "b", "c", "d"});
  EXPECT_EQ(title_found(store, "c"), "t-c");
  EXPECT_EQ(title_found(store, "d"), "t-d");
  // Removed before it: the noted position now holds another session.
  store.chat_sessions.erase(store.chat_sessions.begin());
  EXPECT_EQ(title_found(store, "c"), "t-c");
  EXPECT_EQ(title_found(store, "a"), "(none)");
  // Inserted before it, and the list reordered.
  store.chat_sessions.insert(store.chat_sessions.begin(), session("n"));
  EXPECT_EQ(title_found(store, "d"), "t-d");
  std::reverse(store.chat_sessions.begin(), store.chat_sessions.end());
  EXPECT_EQ(title_found(store, "c"), "t-c");
  EXPECT_EQ(title_found(store, "n"), "t-n");
  // The row at a noted position renamed: the old id is gone, the new found.
  ChatSessionRecord* c = find_chat_session(store, "c");
  ASSERT_NE(c, nullptr);
  c->id = "c2";
  EXPECT_EQ(title_found(store, "c"), "(none)");
  EXPECT_EQ(title_found(store, "c2"), "t-c");
  // Removed entirely.
  std::erase_if(store.chat_sessions, [](const ChatSessionRecord& s) { return s.id == "d"; });
  EXPECT_EQ(title_found(store, "d"), "(none)");
  store.chat_sessions.clear();
  EXPECT_EQ(title_found(store, "n"), "(none)");
}

TEST(SessionLookup, CopiesAndMovedStoresLookUpTheirOwnList) {
  AppStore store = store_of({"a", "b", "c"});
  EXPECT_EQ(title_found(store, "c"), "t-c");
  AppStore copy = store;
  copy.chat_sessions.erase(copy.chat_sessions.begin());
  EXPECT_EQ(title_found(copy, "c"), "t-c");
  EXPECT_EQ(title_found(store, "c"), "t-c");
  EXPECT_EQ(copy, copy);
  AppStore moved = std::move(copy);
  moved.chat_sessions.insert(moved.chat_sessions.begin(), session("z"));
  EXPECT_EQ(title_found(moved, "c"), "t-c");
  store = moved;
  EXPECT_EQ(title_found(store, "z"), "t-z");
  EXPECT_EQ(title_found(store, "a"), "(none)");
}

TEST(SessionLookup, ManyIdsLookedUpAndGone) {
  AppStore store;
  for (int i = 0; i < 300; ++i) store.chat_sessions.push_back(session("s" + std::to_string(i)));
  for (int round = 0; round < 3; ++round)
    for (int i = 0; i < 300; ++i) ASSERT_EQ(title_found(store, "s" + std::to_string(i)), "t-s" + std::to_string(i));
  store.chat_sessions.resize(10);
  for (int i = 0; i < 300; ++i)
    EXPECT_EQ(title_found(store, "s" + std::to_string(i)), i < 10 ? "t-s" + std::to_string(i) : "(none)");
}

TEST(SessionLookup, OneSnapshotReadOnSeveralThreads) {
  AppStore store;
  for (int i = 0; i < 200; ++i) store.chat_sessions.push_back(session("s" + std::to_string(i)));
  const AppStore& shared = store;
  std::vector<std::thread> readers;
  std::atomic<int> wrong{0};
  for (int t = 0; t < 4; ++t)
    readers.emplace_back([&, t] {
      for (int round = 0; round < 50; ++round)
        for (int i = t; i < 200; i += 3)
          if (title_found(shared, "s" + std::to_string(i)) != "t-s" + std::to_string(i)) ++wrong;
    });
  for (auto& reader : readers) reader.join();
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace zarvo
