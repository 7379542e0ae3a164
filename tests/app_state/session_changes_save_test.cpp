// A save costs what changed: in a data folder of 10,000 sessions, a new
// message writes that session's files and the index and nothing else; a
// change that names no session writes no session file; and a change made
// through the plain list accessors, which names none, still reaches the disk.
#include <gtest/gtest.h>

#include <chrono>

#include "app_state/app_store.h"
#include "app_state/session_file_names.h"
#include "app_state/session_files.h"
#include "app_state/session_lookup.h"
#include "app_state/session_store.h"
#include "app_state/store_access.h"
#include "app_state/store_load.h"
#include "app_state/store_save.h"
#include "support/session_home.h"
#include "support/temp_env.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

constexpr int kSessions = 10000;

struct Home {
  testing::TempEnv env;
  fs::path data = env.app_data();
  fs::path store_path = data / "zarvo-state.json";
  std::unique_ptr<AppState> state;

  explicit Home(int sessions) {
    testing::write_session_home(data, sessions, 2);
    // As start-up does: load, then save what the load changed.
    auto loaded = std::make_unique<AppStore>(load_app_store(store_path));
    EXPECT_TRUE(persist_store_changes(store_path, *loaded).ok());
    state = make_app_state(store_path, std::move(loaded), env.root());
    state->store_writer->quiet_period = 20ms;
  }

  void save() { ASSERT_TRUE(wait_for_store_writer(*state, 10s)); }
};

std::string session_file(const std::string& id) { return "sessions/" + session_file_stem(id) + ".jsonl"; }
std::string artifacts_file(const std::string& id) { return "session-artifacts/" + session_file_stem(id) + ".json"; }

void add_message(AppState& state, const std::string& id, const std::string& content) {
  lazy_load_session(state, id);
  ASSERT_TRUE(change_store(state, [&](AppStore& store) {
                ChatMessageRecord message;
                message.id = "message-new";
                message.session_id = id;
                message.role = "user";
                message.content = content;
                message.created_at = "1800000000000";
                session_rows_for_change<ChatMessageRecord>(store, id).push_back(std::move(message));
                find_chat_session(store, id)->updated_at = "1800000000000";
                return true;
              }).ok());
}

TEST(SessionChangesSave, OneNewMessageWritesThatSessionsFilesAndTheIndexOnly) {
  Home home(kSessions);
  const std::string id = testing::session_home_id(5000);
  auto before = testing::mark_files(home.data);

  add_message(*home.state, id, "one more");
  home.save();
  auto after = testing::mark_files(home.data);
  std::map<std::string, std::string> want{{session_file(id), "bytes"},
                                          {artifacts_file(id), "bytes"},
                                          {"sessions/index.json", "bytes"}};
  EXPECT_EQ(testing::files_changed(before, after), want);

  auto entries = load_session_file_entries(home.store_path, id);
  ASSERT_TRUE(entries.ok());
  ASSERT_EQ(entries->size(), 4u);  // the session line, two messages, the new one
  EXPECT_EQ(std::get<ChatMessageRecord>(entries->back()).content, "one more");

  // The other entries of the index keep their bytes; the changed one is new.
  auto index = read_json_text_as<std::vector<SessionIndexEntry>>(after["sessions/index.json"].bytes);
  ASSERT_TRUE(index.ok());
  ASSERT_EQ(index->size(), static_cast<size_t>(kSessions));
  EXPECT_EQ((*index)[5000].message_count, 3);
  EXPECT_EQ((*index)[5000].updated_at, "1800000000000");
  std::string old_text = before["sessions/index.json"].bytes;
  std::string new_text = after["sessions/index.json"].bytes;
  size_t at = new_text.find("\"" + id + "\"");
  EXPECT_EQ(old_text.substr(0, at), new_text.substr(0, at));
  std::string next = "\"" + testing::session_home_id(5001) + "\"";
  EXPECT_EQ(old_text.substr(old_text.find(next)), new_text.substr(new_text.find(next)));

  // A change that names no session leaves every session file alone.
  before = after;
  ASSERT_TRUE(change_app_settings(*home.state, [](Json& settings, bool&) -> Result<Json> {
                settings["model_name"] = "m2";
                return Json(true);
              }).ok());
  home.save();
  std::map<std::string, std::string> store_only{{"zarvo-state.json", "bytes"}};
  EXPECT_EQ(testing::files_changed(before, testing::mark_files(home.data)), store_only);
}

TEST(SessionChangesSave, ChangesThatNameNoSessionStillReachTheDisk) {
  Home home(20);
  const std::string id = testing::session_home_id(7);
  // Through the plain accessor: the save cannot tell which session changed,
  // so it writes every session that has rows in memory and makes the index
  // again from the store's sessions.
  ASSERT_TRUE(change_store(*home.state, [&](AppStore& store) {
                for (auto& session : store_list<ChatSessionRecord>(store))
                  if (session.id == id) session.title = "renamed";
                return true;
              }).ok());
  home.save();
  auto index = read_session_index(home.store_path);
  ASSERT_TRUE(index.ok());
  EXPECT_EQ((*index)[7].title, "renamed");

  // A session deleted from the store leaves the index with the next save.
  ASSERT_TRUE(change_store(*home.state, [&](AppStore& store) {
                remove_session_records(store, {id});
                return true;
              }).ok());
  home.save();
  index = read_session_index(home.store_path);
  ASSERT_TRUE(index.ok());
  EXPECT_EQ(index->size(), 19u);
  for (const auto& e : *index) EXPECT_NE(e.id, id);
}

TEST(SessionChangesSave, AnIndexChangedByAnotherWriterIsSavedWhole) {
  Home home(20);
  // Another program rewrites the index with one entry fewer; the next save
  // cannot trust what it held and makes the index again from the store.
  auto index = read_session_index(home.store_path);
  ASSERT_TRUE(index.ok());
  index->erase(index->begin() + 3);
  testing::write_file(home.data / "sessions" / "index.json", to_pretty_text(*index));

  add_message(*home.state, testing::session_home_id(9), "after the outside change");
  home.save();
  auto again = read_session_index(home.store_path);
  ASSERT_TRUE(again.ok());
  ASSERT_EQ(again->size(), 20u);
  EXPECT_EQ((*again)[3].id, testing::session_home_id(3));
  EXPECT_EQ((*again)[9].message_count, 3);
}

}  // namespace
}  // namespace zarvo
