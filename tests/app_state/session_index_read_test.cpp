// Reading the session index of a long history: a large index in the writer's
// layout is read element by element on a few threads, and must give exactly
// what a plain read of the whole text gives: the same entries in the same
// order, the same failure for a damaged entry, and the same entries for an
// index laid out by another writer.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "app_state/session_files.h"
#include "app_state/session_index.h"
#include "core/atomic_file.h"
#include "json/json_reader.h"
#include "json/json_write.h"
#include "support/session_home.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

constexpr int kSessions = 3000;

struct IndexHome {
  testing::TempEnv env;
  fs::path data = env.app_data();
  fs::path store_path = data / "zarvo-state.json";
  fs::path index_path = data / "sessions" / "index.json";

  IndexHome() { testing::write_session_home(data, kSessions, 1); }
};

void replace_once(std::string& text, const std::string& from, const std::string& to) {
  size_t at = text.find(from);
  ASSERT_NE(at, std::string::npos) << from;
  text.replace(at, from.size(), to);
}

TEST(SessionIndexRead, LargeIndexReadsAsThePlainReadDoes) {
  struct Case {
    const char* name;
    // Turns the written index text into the one to read.
    void (*edit)(std::string& text);
  };
  const Case cases[] = {
      {"as written", [](std::string&) {}},
      // Another writer's layout: one line, no indentation.
      {"compact", [](std::string& text) { text = json_compact_text(Json::parse(text)); }},
      // A member that is not what the entry declares, deep in the array (on
      // another thread than the first entries).
      {"damaged entry",
       [](std::string& text) {
         std::string id = "\"id\": \"" + testing::session_home_id(2500) + "\"";
         replace_once(text, id, "\"id\": 2500");
       }},
      // An element that is no entry at all.
      {"stray element", [](std::string& text) { replace_once(text, "\n]", ",\n  7\n]"); }},
      // Text after the array.
      {"trailing text", [](std::string& text) { text += "x"; }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    IndexHome home;
    std::string text = testing::read_file(home.index_path);
    c.edit(text);
    ASSERT_TRUE(write_file_atomic(home.index_path, text, 0600).ok());
    auto plain = read_json_text_as<std::vector<SessionIndexEntry>>(text);
    auto read = read_session_index(home.store_path);
    ASSERT_EQ(read.ok(), plain.ok()) << (read.ok() ? plain.error() : read.error());
    if (!plain.ok()) {
      EXPECT_EQ(read.error(), plain.error());
      continue;
    }
    ASSERT_EQ(read->size(), static_cast<size_t>(kSessions));
    EXPECT_TRUE(*read == *plain);
  }
}

// An index in the writer's layout is written back byte for byte when one
// entry changes: every other entry keeps the text it was read with.
TEST(SessionIndexRead, OneChangedEntryLeavesTheOthersTextAlone) {
  IndexHome home;
  std::string before = testing::read_file(home.index_path);
  read_session_index_ahead(home.index_path);
  ASSERT_TRUE(change_session_index_entries(home.store_path, [](std::vector<IndexedSessionEntry>& entries, bool) {
                entries[1500].entry.title = "改过的标题";
                entries[1500].text.clear();
                return true;
              }).ok());
  std::string after = testing::read_file(home.index_path);
  std::string expected = before;
  replace_once(expected, "\"title\": \"会话 1500\"", "\"title\": \"改过的标题\"");
  EXPECT_EQ(after, expected);
}

// An index in another writer's layout is always written whole, from its
// entries: the entries it is held as keep no room for texts of their own.
TEST(SessionIndexRead, IndexOfAnotherLayoutHoldsNoEntryTexts) {
  IndexHome home;
  std::string text = json_compact_text(Json::parse(testing::read_file(home.index_path)));
  ASSERT_TRUE(write_file_atomic(home.index_path, text, 0600).ok());
  read_session_index_ahead(home.index_path);
  size_t held = 0, with_room = 0;
  ASSERT_TRUE(change_session_index_entries(home.store_path, [&](std::vector<IndexedSessionEntry>& entries, bool) {
                held = entries.size();
                for (const auto& e : entries) with_room += e.text.capacity() > std::string().capacity() ? 1 : 0;
                return false;
              }).ok());
  EXPECT_EQ(held, static_cast<size_t>(kSessions));
  EXPECT_EQ(with_room, 0u);
}

// Such an index is let go once the start's load has read it, and read again
// by the next change: from the same file, that read is still this process's
// own (no whole save follows); from a file another writer replaced meanwhile,
// it is not.
TEST(SessionIndexRead, IndexOfAnotherLayoutIsReadAgainAsThisProcesssOwn) {
  IndexHome home;
  const std::string compact = json_compact_text(Json::parse(testing::read_file(home.index_path)));
  ASSERT_TRUE(write_file_atomic(home.index_path, compact, 0600).ok());
  struct Seen {
    size_t entries = 0;
    bool read_anew = true;
    std::string title;
  };
  auto load_then_change = [&] {
    read_session_index_ahead(home.index_path);
    size_t loaded = 0;
    EXPECT_TRUE(visit_session_index(home.store_path, [&](const std::vector<IndexedSessionEntry>& entries) {
                  loaded = entries.size();
                }).ok());
    EXPECT_EQ(loaded, static_cast<size_t>(kSessions));
    Seen seen;
    EXPECT_TRUE(
        change_session_index_entries(home.store_path, [&](std::vector<IndexedSessionEntry>& entries, bool anew) {
          seen = Seen{entries.size(), anew, entries.empty() ? "" : entries[1500].entry.title};
          return false;
        }).ok());
    return seen;
  };
  Seen same = load_then_change();
  EXPECT_EQ(same.entries, static_cast<size_t>(kSessions));
  EXPECT_FALSE(same.read_anew);
  EXPECT_EQ(same.title, "会话 1500");

  // Loaded and let go again, then replaced by another writer before the change.
  read_session_index_ahead(home.index_path);
  ASSERT_TRUE(visit_session_index(home.store_path, [](const std::vector<IndexedSessionEntry>&) {}).ok());
  std::string replaced = compact;
  replace_once(replaced, "\"title\":\"会话 1500\"", "\"title\":\"别处改过的标题\"");
  ASSERT_TRUE(write_file_atomic(home.index_path, replaced, 0600).ok());
  Seen seen;
  ASSERT_TRUE(change_session_index_entries(home.store_path, [&](std::vector<IndexedSessionEntry>& entries, bool anew) {
                seen = Seen{entries.size(), anew, entries[1500].entry.title};
                return false;
              }).ok());
  EXPECT_TRUE(seen.read_anew);
  EXPECT_EQ(seen.title, "别处改过的标题");
}

}  // namespace
}  // namespace zarvo
