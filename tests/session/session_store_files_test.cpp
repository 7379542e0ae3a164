// The session store files read and changed one session at a time: entries
// and messages of a session file, archiving, unarchiving and deleting, and
// the index changed by many threads at once.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "app_state/session_file_names.h"
#include "app_state/session_files.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::TempEnv;
using testing::read_file;
using testing::write_file;

fs::path store_in(const TempEnv& env) { return env.app_data() / "zarvo-state.json"; }

std::string message_line(const std::string& id, const std::string& session, const std::string& role,
                         const std::string& content, const std::string& created_at) {
  return "{\"type\":\"message\",\"id\":\"" + id + "\",\"sessionId\":\"" + session + "\",\"role\":\"" + role +
         "\",\"content\":\"" + content + "\",\"createdAt\":\"" + created_at + "\"}";
}

SessionIndexEntry entry(const std::string& id) {
  SessionIndexEntry e;
  e.id = id;
  e.title = id;
  e.created_at = e.updated_at = "1";
  return e;
}

TEST(SessionStoreFiles, EntriesSkipMalformedLinesAndAMissingFileFails) {
  TempEnv env;
  fs::path store = store_in(env);
  EXPECT_FALSE(load_session_file_entries(store, "s1").ok());
  auto path = session_file_path(store, "s1");
  ASSERT_TRUE(path.ok());
  write_file(*path, "plain text\n\n{\"type\":\"nothing\",\"id\":\"x\"}\n  " +
                        message_line("m1", "s1", "user", "hi", "1") + "  \n");
  ::testing::internal::CaptureStderr();
  auto entries = load_session_file_entries(store, "s1");
  std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(entries.ok()) << entries.error();
  ASSERT_EQ(entries->size(), 1u);
  EXPECT_EQ(std::get<ChatMessageRecord>((*entries)[0]).content, "hi");
  EXPECT_NE(err.find("[Zarvo] skip malformed JSONL line in s1.jsonl: "), std::string::npos) << err;
}

// Only compact message lines are looked at; equal copies drop, messages that
// merely share an id stay; order is by createdAt as text.
TEST(SessionStoreFiles, MessagesForTheChatView) {
  TempEnv env;
  fs::path store = store_in(env);
  auto path = session_file_path(store, "s1");
  ASSERT_TRUE(path.ok());
  std::string text;
  for (const std::string& line : {
           std::string("{\"type\":\"session\",\"id\":\"s1\",\"title\":\"t\",\"createdAt\":\"1\",\"updatedAt\":\"1\"}"),
           message_line("m-9", "s1", "user", "nine", "9"),
           message_line("m-1", "s1", "user", "question", "1700000000000"),
           message_line("m-1", "s1", "assistant", "answer", "1700000000000"),
           message_line("m-1", "s1", "user", "question", "1700000000000"),  // an equal copy
           message_line("m-2", "s1", "system", "notice", "1"),
           message_line("m-3", "other", "user", "elsewhere", "1"),
           std::string("{\"type\": \"message\", \"id\": \"m-4\", \"sessionId\": \"s1\", \"role\": \"user\", "
                       "\"content\": \"spaced\", \"createdAt\": \"2\"}"),
           std::string("{\"type\":\"message\",\"id\":5}"),
       })
    text += line + "\n";
  write_file(*path, text);
  ::testing::internal::CaptureStderr();
  auto messages = read_session_file_messages(store, "s1");
  std::string err = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(messages.ok()) << messages.error();
  std::vector<std::string> contents;
  for (const auto& m : *messages) contents.push_back(m.content);
  EXPECT_EQ(contents, (std::vector<std::string>{"question", "answer", "nine"}));
  EXPECT_NE(err.find("[Zarvo] skip malformed message line in s1.jsonl: "), std::string::npos) << err;
  // The spaced line is still an entry.
  auto entries = load_session_file_entries(store, "s1");
  ASSERT_TRUE(entries.ok());
  bool spaced = false;
  for (const auto& e : *entries)
    if (auto* m = std::get_if<ChatMessageRecord>(&e)) spaced = spaced || m->content == "spaced";
  EXPECT_TRUE(spaced);
}

TEST(SessionStoreFiles, ArchiveUnarchiveDelete) {
  TempEnv env;
  fs::path store = store_in(env);
  ASSERT_TRUE(write_session_index(store, {entry("s1"), entry("s2")}).ok());
  auto live = session_file_path(store, "s1");
  auto archived = archived_session_file_path(store, "s1");
  ASSERT_TRUE(live.ok() && archived.ok());
  EXPECT_EQ(archived->parent_path(), env.app_data() / "archived");
  write_file(*live, "lines\n");

  ASSERT_TRUE(archive_session_file(store, "s1").ok());
  EXPECT_FALSE(fs::exists(*live));
  EXPECT_EQ(read_file(*archived), "lines\n");
  auto index = read_session_index(store);
  ASSERT_TRUE(index.ok());
  EXPECT_TRUE((*index)[0].archived);
  ASSERT_TRUE((*index)[0].archived_at.has_value());
  EXPECT_GT(*(*index)[0].archived_at, 0);
  EXPECT_FALSE((*index)[1].archived);

  // A missing file still marks the entry; an id without an entry changes no entry.
  ASSERT_TRUE(archive_session_file(store, "s2").ok());
  EXPECT_TRUE((*read_session_index(store))[1].archived);
  ASSERT_TRUE(archive_session_file(store, "s3").ok());
  EXPECT_EQ(read_session_index(store)->size(), 2u);

  ASSERT_TRUE(unarchive_session_file(store, "s1").ok());
  EXPECT_EQ(read_file(*live), "lines\n");
  EXPECT_FALSE(fs::exists(*archived));
  index = read_session_index(store);
  EXPECT_FALSE((*index)[0].archived);
  EXPECT_FALSE((*index)[0].archived_at.has_value());

  write_file(*archived, "old copy\n");
  ASSERT_TRUE(delete_session_file(store, "s1").ok());
  EXPECT_FALSE(fs::exists(*live));
  EXPECT_FALSE(fs::exists(*archived));
  index = read_session_index(store);
  ASSERT_EQ(index->size(), 1u);
  EXPECT_EQ((*index)[0].id, "s2");
}

// Each change of the index reads, changes and writes it whole; without the
// file lock, threads ending together lose each other's changes.
TEST(SessionStoreFiles, ConcurrentIndexChangesAllLand) {
  TempEnv env;
  fs::path store = store_in(env);
  std::vector<SessionIndexEntry> start;
  for (int i = 0; i < 20; ++i) start.push_back(entry("s" + std::to_string(i)));
  ASSERT_TRUE(write_session_index(store, start).ok());
  std::vector<std::thread> threads;
  for (int i = 0; i < 20; ++i)
    threads.emplace_back([&, i] { EXPECT_TRUE(archive_session_file(store, "s" + std::to_string(i)).ok()); });
  for (auto& t : threads) t.join();
  auto index = read_session_index(store);
  ASSERT_TRUE(index.ok());
  ASSERT_EQ(index->size(), 20u);
  for (const auto& e : *index) EXPECT_TRUE(e.archived) << e.id;
}

// Two ids that sanitise alike keep two files.
TEST(SessionStoreFiles, CollidingIdsKeepSeparateFiles) {
  TempEnv env;
  fs::path store = store_in(env);
  for (const std::string id : {"context-session:a:b-c", "context-session:a-b:c"}) {
    ChatSessionRecord s;
    s.id = id;
    s.title = id;
    s.created_at = s.updated_at = "1";
    ASSERT_TRUE(write_session_file(store, id, {SessionFileEntry{s}}).ok());
  }
  for (const std::string id : {"context-session:a:b-c", "context-session:a-b:c"}) {
    auto entries = load_session_file_entries(store, id);
    ASSERT_TRUE(entries.ok());
    ASSERT_EQ(entries->size(), 1u);
    EXPECT_EQ(std::get<ChatSessionRecord>((*entries)[0]).id, id);
  }
}

}  // namespace
}  // namespace zarvo
