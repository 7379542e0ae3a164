// The session part of a save across starts: rows that only share an id are
// all kept, equal copies are kept once, a save leaves files whose bytes would
// not change untouched, and the lazy load brings a session's history back in
// front of its new rows.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>

#include "app_state/app_state.h"
#include "app_state/app_store.h"
#include "app_state/session_files.h"
#include "app_state/session_store.h"
#include "app_state/store_access.h"
#include "app_state/store_load.h"
#include "app_state/store_save.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using testing::TempEnv;
using testing::read_file;

ChatMessageRecord message(const std::string& id, const std::string& session, const std::string& role,
                          const std::string& content) {
  ChatMessageRecord m;
  m.id = id;
  m.session_id = session;
  m.role = role;
  m.content = content;
  m.created_at = "1700000000000";
  return m;
}

ChatSessionRecord session(const std::string& id) {
  ChatSessionRecord s;
  s.id = id;
  s.title = id;
  s.created_at = s.updated_at = "1000";
  return s;
}

std::vector<std::string> file_contents(const fs::path& store, const std::string& id) {
  std::vector<std::string> out;
  auto entries = read_session_file(store, id);
  EXPECT_TRUE(entries.ok());
  if (!entries.ok()) return out;
  for (const auto& e : *entries)
    if (auto* m = std::get_if<ChatMessageRecord>(&e)) out.push_back(m->content);
  return out;
}

int64_t count_of(const fs::path& store, const std::string& id) {
  auto index = read_session_index(store);
  EXPECT_TRUE(index.ok());
  for (const auto& e : *index)
    if (e.id == id) return e.message_count;
  return -1;
}

// A turn's question and answer share the millisecond id; after a start a new
// turn's save keeps both, and an equal copy is written once.
TEST(SessionStoreSave, SharedIdsSurviveARestartAndEqualCopiesAreKeptOnce) {
  TempEnv env;
  fs::path path = app_store_path();
  AppStore first = initial_app_store();
  first.chat_sessions.push_back(session("s1"));
  first.chat_messages.push_back(message("message-1", "s1", "user", "question"));
  first.chat_messages.push_back(message("message-1", "s1", "assistant", "answer"));
  first.chat_messages.push_back(message("message-1", "s1", "user", "question"));  // equal copy
  ASSERT_TRUE(persist_app_store(path, first).ok());
  EXPECT_EQ(file_contents(path, "s1"), (std::vector<std::string>{"question", "answer"}));
  EXPECT_EQ(count_of(path, "s1"), 2);
  std::string artifact = read_file(env.app_data() / "session-artifacts" / "s1.json");
  EXPECT_NE(artifact.find("answer"), std::string::npos);

  // A start: the session comes back without its rows; a new turn arrives
  // (again two rows sharing one id, one of them equal to a stored row).
  AppStore later = load_app_store(path);
  ASSERT_TRUE(later.chat_messages.empty());
  later.chat_messages.push_back(message("message-1", "s1", "user", "question"));
  later.chat_messages.push_back(message("message-2", "s1", "user", "again"));
  later.chat_messages.push_back(message("message-2", "s1", "assistant", "reply"));
  ASSERT_TRUE(persist_app_store(path, later).ok());
  EXPECT_EQ(file_contents(path, "s1"), (std::vector<std::string>{"question", "answer", "again", "reply"}));
  EXPECT_EQ(count_of(path, "s1"), 4);
}

struct FileStamp {
  ino_t inode = 0;
  struct timespec mtime {};
  bool operator==(const FileStamp& o) const {
    return inode == o.inode && mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec;
  }
};

FileStamp stamp(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
  return {st.st_ino, st.st_mtim};
}

// A save after one new message rewrites that session's files and the index,
// nothing else; an artifacts file whose rows did not change keeps the
// `updatedAt` of the save that wrote it.
TEST(SessionStoreSave, OnlyFilesWhoseBytesChangeAreRewritten) {
  TempEnv env;
  fs::path path = app_store_path();
  AppStore s = initial_app_store();
  for (const char* id : {"s1", "s2"}) {
    s.chat_sessions.push_back(session(id));
    s.chat_messages.push_back(message(std::string(id) + "-m", id, "user", "hello"));
    mark_session_records_whole(s, id);
  }
  ASSERT_TRUE(persist_app_store(path, s).ok());
  fs::path s1_file = env.app_data() / "sessions" / "s1.jsonl";
  fs::path s2_file = env.app_data() / "sessions" / "s2.jsonl";
  fs::path s1_art = env.app_data() / "session-artifacts" / "s1.json";
  fs::path s2_art = env.app_data() / "session-artifacts" / "s2.json";
  FileStamp s1_before = stamp(s1_file), s2_before = stamp(s2_file), s2_art_before = stamp(s2_art);
  FileStamp index_before = stamp(env.app_data() / "sessions" / "index.json");
  std::string s2_art_text = read_file(s2_art);

  ASSERT_TRUE(persist_app_store(path, s).ok());  // nothing changed
  EXPECT_EQ(stamp(s1_file), s1_before);
  EXPECT_EQ(stamp(env.app_data() / "sessions" / "index.json"), index_before);

  s.chat_messages.push_back(message("s1-m2", "s1", "assistant", "hi"));
  ASSERT_TRUE(persist_app_store(path, s).ok());
  EXPECT_FALSE(stamp(s1_file) == s1_before);
  EXPECT_NE(read_file(s1_art).find("s1-m2"), std::string::npos);
  EXPECT_EQ(stamp(s2_file), s2_before);
  EXPECT_EQ(stamp(s2_art), s2_art_before);
  EXPECT_EQ(read_file(s2_art), s2_art_text);

  // A file changed behind the save's back is written again.
  testing::write_file(s2_file, "edited by hand\n");
  ASSERT_TRUE(persist_app_store(path, s).ok());
  EXPECT_NE(read_file(s2_file), "edited by hand\n");
}

// The lazy load puts the file's rows before the rows of the new turn and
// marks the session whole, so a later removal from memory reaches the file.
TEST(SessionStoreSave, LazyLoadBringsTheHistoryBackInFront) {
  TempEnv env;
  fs::path path = app_store_path();
  AppStore first = initial_app_store();
  first.chat_sessions.push_back(session("s1"));
  first.chat_messages.push_back(message("m-1", "s1", "user", "old question"));
  first.chat_messages.push_back(message("m-1", "s1", "assistant", "old answer"));
  ASSERT_TRUE(persist_app_store(path, first).ok());

  auto state = make_app_state(path, std::make_unique<AppStore>(load_app_store(path)), env.root());
  ASSERT_TRUE(change_store(*state, [](AppStore& s) {
                store_list<ChatMessageRecord>(s).push_back(message("m-2", "s1", "user", "new question"));
                return 0;
              }).ok());
  lazy_load_session(*state, "s1");
  auto contents = with_store(*state, [](const AppStore& s) {
    std::vector<std::string> out;
    for (const auto& m : s.chat_messages) out.push_back(m.content);
    return std::make_pair(out, session_records_whole(s, "s1"));
  });
  ASSERT_TRUE(contents.ok());
  EXPECT_EQ(contents->first, (std::vector<std::string>{"old question", "old answer", "new question"}));
  EXPECT_TRUE(contents->second);
  // A second load adds nothing.
  lazy_load_session(*state, "s1");
  EXPECT_EQ(with_store(*state, [](const AppStore& s) { return s.chat_messages.size(); }).value(), 3u);

  ASSERT_TRUE(change_store(*state, [](AppStore& s) {
                std::erase_if(store_list<ChatMessageRecord>(s),
                              [](const ChatMessageRecord& m) { return m.content == "old answer"; });
                return 0;
              }).ok());
  ASSERT_TRUE(wait_for_store_writer(*state, std::chrono::seconds(10)));
  EXPECT_EQ(file_contents(path, "s1"), (std::vector<std::string>{"old question", "new question"}));
}

// A session without a file has nothing to load: it is whole at once, and a
// missing file is no failure.
TEST(SessionStoreSave, LazyLoadOfASessionWithoutAFile) {
  TempEnv env;
  fs::path path = app_store_path();
  AppStore s = initial_app_store();
  s.chat_sessions.push_back(session("fresh"));
  auto state = make_app_state(path, std::make_unique<AppStore>(std::move(s)), env.root());
  ::testing::internal::CaptureStderr();
  lazy_load_session(*state, "fresh");
  EXPECT_EQ(::testing::internal::GetCapturedStderr().find("failed to lazy-load"), std::string::npos);
  EXPECT_TRUE(with_store(*state, [](const AppStore& st) { return session_records_whole(st, "fresh"); }).value());
}

// A store file that is missing or cannot be parsed (it is kept aside): the
// sessions still come back from the index, so the next save does not drop
// them from it.
TEST(SessionStoreSave, LostStoreFileKeepsTheSessionList) {
  for (bool missing : {true, false}) {
    TempEnv env;
    fs::path path = app_store_path();
    AppStore first = initial_app_store();
    first.chat_sessions.push_back(session("s1"));
    first.chat_messages.push_back(message("m-1", "s1", "user", "hello"));
    ASSERT_TRUE(persist_app_store(path, first).ok());
    std::string lines = read_file(env.app_data() / "sessions" / "s1.jsonl");
    if (missing) fs::remove(path);
    else testing::write_file(path, "{\"settings\": ");

    AppStore loaded = load_app_store(path);
    ASSERT_EQ(loaded.chat_sessions.size(), 1u) << missing;
    EXPECT_EQ(loaded.chat_sessions[0].id, "s1");
    ASSERT_TRUE(persist_app_store(path, loaded).ok());
    EXPECT_EQ(count_of(path, "s1"), 1) << missing;
    EXPECT_EQ(read_file(env.app_data() / "sessions" / "s1.jsonl"), lines) << missing;
  }
}

}  // namespace
}  // namespace zarvo
