// Session files across a start: sessions whose rows are not in memory keep
// their files, a session with a new message keeps its earlier lines, an
// unreadable index is made again from the session files, and every
// session-owned kind follows its session.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>

#include "app_state/app_state.h"
#include "app_state/app_store.h"
#include "app_state/session_files.h"
#include "app_state/session_rows.h"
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
using testing::write_file;

ChatMessageRecord message(const std::string& id, const std::string& session, const std::string& content) {
  ChatMessageRecord m;
  m.id = id;
  m.session_id = session;
  m.role = "user";
  m.content = content;
  m.created_at = "1700000000000";
  return m;
}

// Three sessions with twenty messages and a context each, saved.
void save_three_sessions(const fs::path& path) {
  AppStore s = initial_app_store();
  for (int i = 0; i < 3; ++i) {
    ChatSessionRecord session;
    session.id = "session-" + std::to_string(i);
    session.title = "会话 " + std::to_string(i);
    session.created_at = session.updated_at = std::to_string(1000 + i);
    s.chat_sessions.push_back(session);
    for (int m = 0; m < 20; ++m)
      s.chat_messages.push_back(
          message(session.id + "-m" + std::to_string(m), session.id, "text " + std::to_string(m)));
    ChatSessionContextRecord context;
    context.session_id = session.id;
    context.summary = "summary " + std::to_string(i);
    s.session_context_records.push_back(context);
  }
  ASSERT_TRUE(persist_app_store(path, s).ok());
}

std::map<fs::path, std::string> files_under(const fs::path& dir) {
  std::map<fs::path, std::string> out;
  for (const auto& e : fs::recursive_directory_iterator(dir))
    if (e.is_regular_file()) out[e.path()] = read_file(e.path());
  return out;
}

size_t line_count(const std::string& text) { return std::count(text.begin(), text.end(), '\n'); }

TEST(SessionHistory, OneNewMessageAfterAStartKeepsEveryOtherFile) {
  TempEnv env;
  fs::path path = app_store_path();
  save_three_sessions(path);
  auto before = files_under(env.app_data());
  fs::path one = env.app_data() / "sessions" / "session-1.jsonl";
  ASSERT_EQ(line_count(before[one]), 22u);  // session, 20 messages, context

  // A normal start: the sessions come from the index, no rows in memory.
  auto state = make_app_state(path, std::make_unique<AppStore>(load_app_store(path)), env.root());
  ASSERT_TRUE(change_store(*state, [](AppStore& s) {
                store_list<ChatMessageRecord>(s).push_back(message("session-1-new", "session-1", "new"));
                return 0;
              }).ok());
  ASSERT_TRUE(wait_for_store_writer(*state, std::chrono::seconds(10)));

  auto after = files_under(env.app_data());
  for (const auto& [file, text] : before) {
    ASSERT_TRUE(after.count(file)) << file << " was removed";
    std::string name = file.filename().string();
    if (name == "session-1.jsonl" || name == "session-1.json" || name == "index.json" || name == "zarvo-state.json")
      continue;
    EXPECT_EQ(after[file], text) << file << " changed";
  }
  // The session's earlier lines are kept, in their order, and the new message
  // follows its messages.
  std::string lines = after[one];
  EXPECT_EQ(line_count(lines), 23u);
  std::string old_lines = before[one];
  size_t context_at = old_lines.find("{\"type\":\"context\"");
  ASSERT_NE(context_at, std::string::npos);
  EXPECT_TRUE(lines.starts_with(old_lines.substr(0, context_at))) << lines;
  EXPECT_NE(lines.find("\"id\":\"session-1-new\""), std::string::npos);
  EXPECT_NE(lines.find("\"summary\":\"summary 1\""), std::string::npos);
  auto index = read_session_index(path);
  ASSERT_TRUE(index.ok());
  for (const auto& e : *index) EXPECT_EQ(e.message_count, e.id == "session-1" ? 21 : 20) << e.id;
  std::string artifact = after[env.app_data() / "session-artifacts" / "session-1.json"];
  EXPECT_NE(artifact.find("session-1-m0"), std::string::npos);
  EXPECT_NE(artifact.find("session-1-new"), std::string::npos);
}

// A message is changed where the session's whole history is in memory (the
// session channels load it first); the save then writes memory's version in
// the line's place.
TEST(SessionHistory, ChangedMessageReplacesItsLineInPlace) {
  TempEnv env;
  fs::path path = app_store_path();
  save_three_sessions(path);
  AppStore s = load_app_store(path);
  auto file = load_session_file_entries(path, "session-2");
  ASSERT_TRUE(file.ok()) << file.error();
  add_session_file_rows(s, "session-2", *file);
  for (auto& m : store_list<ChatMessageRecord>(s))
    if (m.id == "session-2-m5") m.content = "edited";
  ASSERT_TRUE(persist_app_store(path, s).ok());
  auto entries = read_session_file(path, "session-2");
  ASSERT_TRUE(entries.ok()) << entries.error();
  std::vector<std::string> contents;
  for (const auto& e : *entries)
    if (auto* m = std::get_if<ChatMessageRecord>(&e)) contents.push_back(m->content);
  ASSERT_EQ(contents.size(), 20u);
  EXPECT_EQ(contents[4], "text 4");
  EXPECT_EQ(contents[5], "edited");
  EXPECT_EQ(contents[6], "text 6");
}

TEST(SessionHistory, UnreadableSessionFileIsKeptAside) {
  TempEnv env;
  fs::path path = app_store_path();
  save_three_sessions(path);
  AppStore s = load_app_store(path);
  write_file(env.app_data() / "sessions" / "session-0.jsonl", "{\"type\":\"message\",\n");
  store_list<ChatMessageRecord>(s).push_back(message("session-0-new", "session-0", "new"));
  ASSERT_TRUE(persist_app_store(path, s).ok());
  bool kept = false;
  for (const auto& e : fs::directory_iterator(env.app_data() / "sessions"))
    if (e.path().filename().string().starts_with("session-0.jsonl.corrupt-")) {
      kept = true;
      EXPECT_EQ(read_file(e.path()), "{\"type\":\"message\",\n");
    }
  EXPECT_TRUE(kept);
}

TEST(SessionHistory, TruncatedIndexIsRebuiltFromTheSessionFiles) {
  TempEnv env;
  fs::path path = app_store_path();
  save_three_sessions(path);
  fs::path index_file = env.app_data() / "sessions" / "index.json";
  std::string full = read_file(index_file);
  write_file(index_file, full.substr(0, full.size() / 3));

  AppStore loaded = load_app_store(path);
  std::vector<std::string> ids;
  for (const auto& s : loaded.chat_sessions) ids.push_back(s.id);
  EXPECT_EQ(ids, (std::vector<std::string>{"session-0", "session-1", "session-2"}));
  EXPECT_EQ(loaded.chat_sessions[1].title, "会话 1");
  bool kept = false;
  for (const auto& e : fs::directory_iterator(env.app_data() / "sessions"))
    if (e.path().filename().string().starts_with("index.json.corrupt-")) kept = true;
  EXPECT_TRUE(kept);
  auto index = read_session_index(path);
  ASSERT_TRUE(index.ok()) << index.error();
  ASSERT_EQ(index->size(), 3u);
  for (const auto& e : *index) EXPECT_EQ(e.message_count, 20) << e.id;
  // A save after such a start keeps every session.
  ASSERT_TRUE(persist_app_store(path, loaded).ok());
  EXPECT_EQ(read_session_index(path)->size(), 3u);
  EXPECT_EQ(line_count(read_file(env.app_data() / "sessions" / "session-0.jsonl")), 22u);
}

// An index that is gone or damaged is made again from every session file:
// the sessions of the store come back to the list, an archived one (its file
// in "archived") to the archived list, and a save after keeps them all.
TEST(SessionHistory, LostOrDamagedIndexKeepsEverySessionInItsList) {
  for (const std::string loss : {"index removed", "index damaged", "index and store file removed"}) {
    SCOPED_TRACE(loss);
    TempEnv env;
    fs::path path = app_store_path();
    save_three_sessions(path);
    ASSERT_TRUE(archive_session_file(path, "session-2").ok());
    ASSERT_TRUE(fs::exists(env.app_data() / "archived" / "session-2.jsonl"));
    fs::path index_file = env.app_data() / "sessions" / "index.json";
    if (loss == "index damaged") write_file(index_file, "[{\"id\":");
    else fs::remove(index_file);
    if (loss == "index and store file removed") fs::remove(path);

    AppStore loaded = load_app_store(path);
    std::vector<std::string> ids;
    for (const auto& s : loaded.chat_sessions) ids.push_back(s.id);
    EXPECT_EQ(ids, (std::vector<std::string>{"session-0", "session-1"}));
    auto index = read_session_index(path);
    ASSERT_TRUE(index.ok()) << index.error();
    std::map<std::string, SessionIndexEntry> by_id;
    for (const auto& e : *index) by_id[e.id] = e;
    ASSERT_EQ(by_id.size(), 3u);
    EXPECT_FALSE(by_id["session-0"].archived);
    EXPECT_TRUE(by_id["session-2"].archived);
    EXPECT_TRUE(by_id["session-2"].archived_at.has_value());
    EXPECT_EQ(by_id["session-2"].title, "会话 2");
    EXPECT_EQ(by_id["session-2"].message_count, 20);
    EXPECT_EQ(by_id["session-1"].message_count, 20);

    ASSERT_TRUE(persist_app_store(path, loaded).ok());
    auto after = read_session_index(path);
    ASSERT_TRUE(after.ok()) << after.error();
    EXPECT_EQ(after->size(), 3u);
    EXPECT_EQ(line_count(read_file(env.app_data() / "sessions" / "session-0.jsonl")), 22u);
    EXPECT_EQ(line_count(read_file(env.app_data() / "archived" / "session-2.jsonl")), 22u);
    // It leaves the archived list only when it is brought back.
    ASSERT_TRUE(unarchive_session_file(path, "session-2").ok());
    EXPECT_EQ(load_app_store(path).chat_sessions.size(), 3u);
  }
}

// An archived session is not loaded at a start; saves leave its index entry,
// its session file and its artifacts as they are.
TEST(SessionHistory, ArchivedSessionSurvivesSaves) {
  TempEnv env;
  fs::path path = app_store_path();
  save_three_sessions(path);
  auto index = read_session_index(path);
  ASSERT_TRUE(index.ok());
  (*index)[2].archived = true;
  (*index)[2].archived_at = 1700000000123;
  ASSERT_TRUE(write_session_index(path, *index).ok());
  fs::path artifact = env.app_data() / "session-artifacts" / "session-2.json";
  std::string artifact_text = read_file(artifact);
  std::string lines = read_file(env.app_data() / "sessions" / "session-2.jsonl");

  AppStore loaded = load_app_store(path);
  EXPECT_EQ(loaded.chat_sessions.size(), 2u);
  for (int save = 0; save < 2; ++save) ASSERT_TRUE(persist_app_store(path, loaded).ok());

  auto after = read_session_index(path);
  ASSERT_TRUE(after.ok());
  ASSERT_EQ(after->size(), 3u);
  EXPECT_EQ(after->back(), (*index)[2]);
  EXPECT_EQ(read_file(artifact), artifact_text);
  EXPECT_EQ(read_file(env.app_data() / "sessions" / "session-2.jsonl"), lines);
}

// A session the app archived where it stands (a finished brand analysis)
// stays in the store: a start loads it archived, with its time, from the
// index or from its session file when the index is made again; its index
// entry is never the mark of a session taken out of the store.
TEST(SessionHistory, SessionArchivedInTheStoreStaysArchivedAcrossAStart) {
  for (bool index_rebuilt : {false, true}) {
    SCOPED_TRACE(index_rebuilt ? "index made again from the session files" : "index read");
    TempEnv env;
    fs::path path = app_store_path();
    save_three_sessions(path);
    AppStore store = load_app_store(path);
    ASSERT_EQ(store.chat_sessions.size(), 3u);
    store.chat_sessions[1].archived = true;
    store.chat_sessions[1].archived_at = 1700000000456;
    // Its rows loaded, as after its turn: the save writes its file again.
    auto rows = load_session_file_entries(path, "session-1");
    ASSERT_TRUE(rows.ok()) << rows.error();
    add_session_file_rows(store, "session-1", *rows);
    ASSERT_TRUE(persist_app_store(path, store).ok());
    if (index_rebuilt) write_file(env.app_data() / "sessions" / "index.json", "[{\"id\":");

    AppStore loaded = load_app_store(path);
    ASSERT_EQ(loaded.chat_sessions.size(), 3u);
    for (const auto& s : loaded.chat_sessions) {
      EXPECT_EQ(s.archived, s.id == "session-1") << s.id;
      EXPECT_EQ(s.archived_at, s.id == "session-1" ? std::optional<int64_t>(1700000000456) : std::nullopt) << s.id;
    }
    auto index = read_session_index(path);
    ASSERT_TRUE(index.ok()) << index.error();
    for (const auto& e : *index) EXPECT_FALSE(e.archived) << e.id;
    EXPECT_EQ(line_count(read_file(env.app_data() / "sessions" / "session-1.jsonl")), 22u);
  }
}

TEST(SessionHistory, UnknownLineKindIsPassedOver) {
  auto entry = read_session_file_line(R"({"type":"somethingNew","id":"x"})");
  ASSERT_TRUE(entry.ok());
  EXPECT_FALSE(entry->has_value());
  auto untyped = read_session_file_line(R"({"id":"x"})");
  ASSERT_FALSE(untyped.ok());
  EXPECT_EQ(untyped.error(), "missing field `type`");
  EXPECT_FALSE(read_session_file_line("[1]").ok());
}

// One row of every session-owned kind for each of two sessions: pruning one
// session removes its rows of every kind and no other.
TEST(SessionRows, EveryOwnedKindFollowsItsSession) {
  AppStore s;
  for (const char* id : {"keep", "gone"}) {
    for_each_session_row_kind([&](const auto& kind) {
      typename std::decay_t<decltype(kind)>::Row row{};
      row.session_id = id;
      if constexpr (requires { row.id; }) row.id = std::string(id) + "-row";
      (s.*kind.store_list).push_back(row);
    });
  }
  erase_session_rows(s, {"gone"});
  size_t kinds = 0;
  for_each_session_row_kind([&](const auto& kind) {
    ++kinds;
    ASSERT_EQ((s.*kind.store_list).size(), 1u);
    EXPECT_EQ((s.*kind.store_list)[0].session_id, "keep");
  });
  EXPECT_EQ(kinds, 5u);

  auto groups = group_session_rows(s);
  ASSERT_EQ(groups.size(), 1u);
  EXPECT_EQ(s.session_context_records.size(), 1u) << "contexts stay in the store";
  EXPECT_TRUE(s.chat_messages.empty() && s.session_transcript_records.empty() && s.session_checkpoints.empty() &&
              s.session_tool_results.empty());
  ChatSessionRecord header;
  header.id = "keep";
  auto lines = session_file_lines(header, &groups[0], s);
  std::vector<std::string> tags;
  for (const auto& l : lines) {
    std::string text = session_file_entry_text(l);
    tags.push_back(text.substr(9, text.find('"', 9) - 9));
  }
  EXPECT_EQ(tags,
            (std::vector<std::string>{"session", "message", "transcript", "checkpoint", "toolResult", "context"}));
}

}  // namespace
}  // namespace zarvo
