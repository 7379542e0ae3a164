// A memory change costs what it changes: after a series of adds, updates,
// archives and deletes through the channels, the index holds what a full
// rebuild makes (same rows, same search answers) though only the changed
// rows were rewritten; another writer's index is rebuilt whole; and the
// memory files (and, at megabytes, the store file) are byte for byte the
// whole lists' pretty text.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <random>
#include <thread>

#include "app_state/app_store.h"
#include "app_state/store_access.h"
#include "app_state/store_save.h"
#include "commands/dispatch.h"
#include "core/atomic_file.h"
#include "helpers/sqlite_connection.h"
#include "json/json_parse.h"
#include "json/json_write.h"
#include "memory/memory_changes.h"
#include "memory/memory_file_texts.h"
#include "memory/maintenance_status_file.h"
#include "memory/memory_files.h"
#include "memory/memory_index.h"
#include "memory/memory_snapshot.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

#include "held_memory.h"
#include "memory_index_rows.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

std::vector<std::string> rows(const fs::path& path, const std::string& sql) { return testing::sql_rows(path, sql); }
void exec(const fs::path& path, const std::string& sql) { testing::sql_exec(path, sql); }

template <class R>
std::string whole_pretty_text(const char* key, const std::vector<R>& records) {
  Json list = Json::array();
  for (const auto& r : records) list.push_back(record_to_value(r));
  return json_pretty_text(Json{{key, list}});
}

class MemoryChangeCosts : public ::testing::Test {
 protected:
  void SetUp() override {
    state = testing::make_test_app_state(env, Json{{"workspace_dir", (env.home() / "work").string()}});
    folder = memory_dir(*state).value();
    index = folder / "index.sqlite";
    // Memories already held, written the way start-up finds them.
    ASSERT_TRUE(edit_store(*state, [](AppStore& s) {
      auto& memories = store_list<UserMemoryRecord>(s);
      const char* contents[] = {"我喜欢周末去露营", "Coffee every morning", "露营装备清单",
                                "Plan the garden",  "周末跑步五公里",       "coffee beans from Yunnan"};
      for (int i = 0; i < 6; ++i) {
        UserMemoryRecord m;
        m.id = "held-" + std::to_string(i);
        m.content = contents[i];
        m.type = i % 2 ? "fact" : "preference";
        m.tags = {i % 2 ? "咖啡" : "露营"};
        m.created_at = 1000 + i;
        memories.push_back(m);
      }
      return true;
    }));
    ASSERT_TRUE(sync_memory_index(*state).ok());
    ASSERT_TRUE(write_memory_files(*state, with_store(*state, copy_memory_lists).value()).ok());
  }
  Json call(std::string_view channel, const Json& payload) {
    auto answer = dispatch_ipc_channel(*state, channel, payload);
    EXPECT_TRUE(answer.ok()) << channel << ": " << answer.error();
    return answer.ok() ? answer.value() : Json();
  }
  // Every stored row and the fingerprint, in a fixed order.
  std::vector<std::string> index_rows() {
    auto out = rows(index, "SELECT * FROM memory_records_index ORDER BY id");
    for (auto& r :
         rows(index, "SELECT id, content, memory_type, tags, search_text FROM memory_records_fts ORDER BY id"))
      out.push_back("fts:" + r);
    for (auto& r : rows(index, "SELECT value FROM memory_index_meta WHERE key = 'snapshotFingerprint'"))
      out.push_back("fingerprint:" + r);
    return out;
  }
  std::string stored_fingerprint() {
    auto stored = rows(index, "SELECT value FROM memory_index_meta WHERE key = 'snapshotFingerprint'");
    return stored.empty() ? "" : stored.front();
  }
  // The fingerprint of the store's memories as they stand.
  std::string settled_fingerprint() { return shared_memory_snapshot(*state).value()->fingerprint; }
  // With the file's write turn held on `other`: once a writer of this
  // process waits for the turn, another writer's stray row (one the store
  // never held) and its own fingerprint are committed.
  void commit_another_writers_rows_once_one_waits(SqliteConnection& other) {
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (database_file_writers_waiting(index) == 0 && std::chrono::steady_clock::now() < limit)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(database_file_writers_waiting(index), 1);
    Status done = other.exec(
        "INSERT INTO memory_records_index (id, content, memory_type, created_at, updated_at) "
        "VALUES ('stray', 'x', 'general', 1, 1);"
        "INSERT INTO memory_records_fts (id, content, memory_type, tags, search_text) "
        "VALUES ('stray', 'x', 'general', '', 'x');"
        "UPDATE memory_index_meta SET value = 'another-writer' WHERE key = 'snapshotFingerprint';"
        "COMMIT");
    EXPECT_TRUE(done.ok()) << done.error();
  }
  // The ranked ids and scores of a table of queries.
  std::vector<std::string> answers() {
    std::vector<std::string> out;
    for (const char* q : {"露营", "coffee", "周末", "garden", "露营装备", "跑步", "喜欢雪山", "yunnan beans"})
      for (bool archived : {false, true}) {
        MemoryQuery query{q, 10};
        query.include_archived = archived;
        auto hits = search_memory_index(*state, query);
        EXPECT_TRUE(hits.ok()) << q;
        std::string line = std::string(q) + (archived ? " +archived:" : ":");
        for (const auto& h : hits.ok() ? hits.value() : std::vector<MemoryIndexHit>{})
          line += " " + h.id + "=" + std::to_string(h.score);
        out.push_back(line);
      }
    return out;
  }
  // A series of changes of every kind, the new memory updated twice.
  void change_series() {
    std::string added = call("memory:add", Json{{"content", "喜欢雪山露营"}, {"tags", Json{"露营"}}})["id"];
    call("memory:add", Json{{"content", "Coffee with oat milk"}, {"type", "fact"}});
    call("memory:update", Json{{"id", "held-1"}, {"content", "Coffee only on weekends"}, {"tags", Json{"咖啡"}}});
    call("memory:update", Json{{"id", added}, {"content", "喜欢雪山露营和徒步"}});
    call("memory:archive", Json{{"id", "held-2"}, {"reason", "outdated"}});
    call("memory:delete", Json{{"id", "held-4"}});
    call("memory:update", Json{{"id", added}, {"entities", Json{"雪山"}}});
    call("memory:add", Json{{"content", "Plan the garden beds"}, {"scope", "project"}, {"projectId", "p1"}});
  }

  testing::TempEnv env;
  std::unique_ptr<AppState> state;
  fs::path folder;
  fs::path index;
};

TEST_F(MemoryChangeCosts, ChangesRewriteOnlyTheirRowsAndEqualAFullRebuild) {
  // Every row written into the plain table is noted: a rebuild writes all.
  exec(index,
       "CREATE TABLE written_rows (id TEXT);"
       "CREATE TRIGGER note_written AFTER INSERT ON memory_records_index "
       "BEGIN INSERT INTO written_rows VALUES (NEW.id); END");
  change_series();
  // Only the changed memories' rows: three held ones and the three new.
  EXPECT_EQ(rows(index, "SELECT DISTINCT id FROM written_rows WHERE id LIKE 'held-%' ORDER BY id"),
            (std::vector<std::string>{"held-1", "held-2", "held-4"}));
  EXPECT_EQ(rows(index, "SELECT COUNT(DISTINCT id) FROM written_rows"), std::vector<std::string>{"6"});

  // The set's fingerprint is written once the changes fall quiet, by no
  // one's asking: the file then holds what a rebuild writes.
  const std::vector<std::string> expected{shared_memory_snapshot(*state).value()->fingerprint};
  const char* const stored = "SELECT value FROM memory_index_meta WHERE key = 'snapshotFingerprint'";
  for (int i = 0; i < 400 && rows(index, stored) != expected; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  EXPECT_EQ(rows(index, stored), expected);
  const auto incremental_rows = index_rows();
  const auto incremental_answers = answers();
  EXPECT_NE(incremental_answers.front().find("held-0="), std::string::npos) << incremental_answers.front();
  EXPECT_EQ(memory_index_status(*state).value()["fingerprintMatches"], true);
  EXPECT_EQ(memory_index_status(*state).value()["indexedCount"], 9);
  ASSERT_TRUE(sync_memory_index(*state).ok());
  EXPECT_EQ(index_rows(), incremental_rows);
  EXPECT_EQ(answers(), incremental_answers);
}

// The full-text pieces the adds write are merged off the adds, once they
// fall quiet: twelve adds (fewer than the pile SQLite merges in a write
// itself) leave a few pieces, not thirteen, and the index answers as a
// rebuild's.
TEST_F(MemoryChangeCosts, ThePiecesOfManyAddsAreMergedOnceTheyFallQuiet) {
  state->store_writer->quiet_period = std::chrono::milliseconds(1);
  state->store_writer->longest_delay = std::chrono::milliseconds(1);
  EXPECT_EQ(rows(index, "SELECT v FROM memory_records_fts_config WHERE k = 'automerge'"),
            std::vector<std::string>{"0"});
  for (int i = 0; i < 12; ++i)
    call("memory:add", Json{{"content", "第" + std::to_string(i) + "条：周末露营 note " + std::to_string(i)}});
  const std::vector<std::string> expected{shared_memory_snapshot(*state).value()->fingerprint};
  const char* const stored = "SELECT value FROM memory_index_meta WHERE key = 'snapshotFingerprint'";
  for (int i = 0; i < 400 && rows(index, stored) != expected; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  ASSERT_EQ(rows(index, stored), expected);
  // The status waits for the quiet-time job, its merge included.
  EXPECT_EQ(memory_index_status(*state).value()["fingerprintMatches"], true);
  const auto incremental_answers = answers();
  // A piece's pages share the high bits of their row ids (rows 1 and 10
  // hold the table's totals and its list of pieces). However the quiet
  // times fell among the adds, the last job leaves fewer than four pieces
  // on each level: at most six of the thirteen.
  const auto pieces = rows(index, "SELECT COUNT(DISTINCT id >> 37) FROM memory_records_fts_data WHERE id > 10");
  ASSERT_EQ(pieces.size(), 1u);
  EXPECT_LE(std::stoi(pieces.front()), 6);
  ASSERT_TRUE(sync_memory_index(*state).ok());
  EXPECT_EQ(answers(), incremental_answers);
  EXPECT_EQ(rows(index, "SELECT COUNT(DISTINCT id >> 37) FROM memory_records_fts_data WHERE id > 10"),
            std::vector<std::string>{"1"});
}

// A fingerprint still to be written when its index went away (its space's
// folder removed) is dropped: writing it would make the folder and an
// empty index again.
TEST_F(MemoryChangeCosts, APendingFingerprintOfARemovedIndexMakesNothingAgain) {
  change_series();
  fs::remove_all(folder);
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_FALSE(fs::exists(index));
  EXPECT_FALSE(fs::exists(folder));
}

// Another writer's rows and fingerprint, a stray row the store never held,
// committed while this process's quiet-time job waits for the file's write
// turn to write the fingerprint of its own rows: the job finds the other
// mark, and the next change rebuilds.
TEST_F(MemoryChangeCosts, AnotherWritersIndexIsRebuiltWhole) {
  auto other = open_database_file(index);
  ASSERT_TRUE(other.ok()) << other.error();
  bool written = false;
  // A job that wrote its fingerprint before the turn was taken here has
  // nothing left to write: one more change makes another job.
  for (int change = 0; change < 20 && !written; ++change) {
    call("memory:add", Json{{"content", "change " + std::to_string(change)}});
    ASSERT_TRUE(other->exec("BEGIN IMMEDIATE").ok());
    if (stored_fingerprint() == settled_fingerprint()) {
      ASSERT_TRUE(other->exec("ROLLBACK").ok());
      continue;
    }
    commit_another_writers_rows_once_one_waits(*other);
    written = true;
  }
  ASSERT_TRUE(written);
  call("memory:add", Json{{"content", "second change"}});
  auto after = index_rows();
  EXPECT_EQ(rows(index, "SELECT COUNT(*) FROM memory_records_index WHERE id = 'stray'"), std::vector<std::string>{"0"});
  ASSERT_TRUE(sync_memory_index(*state).ok());
  EXPECT_EQ(index_rows(), after);
}

// The same rows committed while a change waits for the turn to write its
// own rows into the file it found as it kept it: the change rebuilds.
TEST_F(MemoryChangeCosts, AnotherWritersCommitBeforeAChangesRowsIsRebuiltWhole) {
  call("memory:add", Json{{"content", "first change"}});
  for (int i = 0; i < 400 && stored_fingerprint() != settled_fingerprint(); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(25));
  ASSERT_EQ(stored_fingerprint(), settled_fingerprint());
  // Waits for the quiet-time job, its merge included.
  EXPECT_EQ(memory_index_status(*state).value()["fingerprintMatches"], true);
  auto other = open_database_file(index);
  ASSERT_TRUE(other.ok()) << other.error();
  ASSERT_TRUE(other->exec("BEGIN IMMEDIATE").ok());
  std::jthread change([&] { call("memory:add", Json{{"content", "second change"}}); });
  commit_another_writers_rows_once_one_waits(*other);
  change.join();
  auto after = index_rows();
  EXPECT_EQ(rows(index, "SELECT COUNT(*) FROM memory_records_index WHERE id = 'stray'"), std::vector<std::string>{"0"});
  ASSERT_TRUE(sync_memory_index(*state).ok());
  EXPECT_EQ(index_rows(), after);
}

TEST_F(MemoryChangeCosts, RowsMovedByAnotherWriterWithTheSameSetAreRebuilt) {
  // The same set written by another writer in another order: the fingerprint
  // matches, but the full-text rows sit elsewhere.
  exec(index,
       "CREATE TEMP TABLE saved AS SELECT id, content, memory_type, tags, search_text FROM memory_records_fts;"
       "DELETE FROM memory_records_fts;"
       "INSERT INTO memory_records_fts (id, content, memory_type, tags, search_text) "
       "SELECT * FROM saved ORDER BY id DESC;");
  call("memory:update", Json{{"id", "held-0"}, {"content", "不再露营"}});
  EXPECT_EQ(rows(index, "SELECT content FROM memory_records_fts WHERE id = 'held-0'"),
            std::vector<std::string>{"不再露营"});
  EXPECT_EQ(rows(index, "SELECT COUNT(*) FROM memory_records_fts"), std::vector<std::string>{"6"});
  auto after = index_rows();
  ASSERT_TRUE(sync_memory_index(*state).ok());
  EXPECT_EQ(index_rows(), after);
}

TEST_F(MemoryChangeCosts, TheFilesAreTheWholeListsPrettyText) {
  change_series();
  auto memories = with_store(*state, [](const AppStore& s) { return store_list<UserMemoryRecord>(s); }).value();
  auto history = with_store(*state, [](const AppStore& s) { return store_list<MemoryHistoryRecord>(s); }).value();
  EXPECT_EQ(read_file_text(folder / "catalog.json").value(), whole_pretty_text("memories", memories));
  EXPECT_EQ(read_file_text(folder / "history.json").value(), whole_pretty_text("items", history));
  const std::string markdown = read_file_text(folder / "MEMORY.md").value();
  const size_t stamp = markdown.find("自动生成时间：") + std::string("自动生成时间：").size();
  const std::string millis = markdown.substr(stamp, markdown.find('\n', stamp) - stamp);
  EXPECT_EQ(markdown, memory_markdown_text(memories, millis));

  // Empty lists keep their form.
  const fs::path empty = env.home() / "empty";
  ASSERT_TRUE(write_memory_files_in(empty, {}, {}).ok());
  EXPECT_EQ(read_file_text(empty / "catalog.json").value(),
            whole_pretty_text("memories", std::vector<UserMemoryRecord>{}));
  EXPECT_EQ(read_file_text(empty / "history.json").value(),
            whole_pretty_text("items", std::vector<MemoryHistoryRecord>{}));
}

// An add only appends to "catalog.json" and "history.json": its elements are
// written in place over the files' ends (the files stay the same files),
// and the bytes are those of a whole rewrite of the same lists. A file
// another writer replaced, or a change that is not an append, is rewritten
// whole.
TEST_F(MemoryChangeCosts, AnAddWritesItsTailInPlaceAndTheFilesAreAWholeRewrites) {
  state->store_writer->quiet_period = std::chrono::milliseconds(1);
  const fs::path catalog = folder / "catalog.json", history = folder / "history.json";
  auto inode = [](const fs::path& path) {
    struct stat st {};
    EXPECT_EQ(::stat(path.c_str(), &st), 0);
    return st.st_ino;
  };
  auto expect_whole_rewrite = [&](const std::string& step) {
    auto memories = with_store(*state, [](const AppStore& s) { return store_list<UserMemoryRecord>(s); }).value();
    auto history_list =
        with_store(*state, [](const AppStore& s) { return store_list<MemoryHistoryRecord>(s); }).value();
    const fs::path whole = env.home() / ("whole-" + step);
    ASSERT_TRUE(write_memory_files_in(whole, memories, history_list).ok());
    EXPECT_EQ(read_file_text(catalog).value(), read_file_text(whole / "catalog.json").value()) << step;
    EXPECT_EQ(read_file_text(history).value(), read_file_text(whole / "history.json").value()) << step;
    EXPECT_EQ(read_file_text(catalog).value(), whole_pretty_text("memories", memories)) << step;
  };
  auto add = [&](const std::string& text) {
    ASSERT_TRUE(write_maintenance_status(*state, Json{{"pendingMutations", 0}}).ok());
    call("memory:add", Json{{"content", text}, {"tags", Json{"露营"}}});
  };
  add("第一条 新的记忆");  // the held texts now match the files
  const auto catalog_inode = inode(catalog), history_inode = inode(history);
  add("第二条 新的记忆");
  add("third memory, in place");
  EXPECT_EQ(inode(catalog), catalog_inode);
  EXPECT_EQ(inode(history), history_inode);
  expect_whole_rewrite("adds");

  // Another writer's file: rewritten whole, then appended to again.
  ASSERT_TRUE(write_file_atomic(catalog, read_file_text(catalog).value()).ok());
  const auto replaced = inode(catalog);
  add("after another writer");
  EXPECT_NE(inode(catalog), replaced);
  expect_whole_rewrite("other writer");

  // An update changes an element in the middle: the whole file.
  call("memory:update", Json{{"id", "held-2"}, {"content", "露营装备清单（新）"}});
  expect_whole_rewrite("update");
  add("after the update");
  expect_whole_rewrite("add after update");
}

// Random adds, updates, archives and deletes through the channels, now and
// then with the held texts gone (as after a failed write): after every one
// the files are byte for byte the whole lists' text and the summary is the
// one the whole list gives.
TEST_F(MemoryChangeCosts, RandomChangesLeaveTheWholeListsText) {
  state->store_writer->quiet_period = std::chrono::milliseconds(1);
  state->store_writer->longest_delay = std::chrono::milliseconds(1);
  for (unsigned seed : {7u, 21u}) {
    SCOPED_TRACE(seed);
    std::mt19937 random(seed);
    std::vector<std::string> ids;
    for (int i = 0; i < 6; ++i) ids.push_back("held-" + std::to_string(i));
    for (int step = 0; step < 24; ++step) {
      const std::string id = ids[random() % ids.size()];
      const std::string text = "第" + std::to_string(step) + "步 change " + std::to_string(random() % 1000);
      switch (random() % 5) {
        case 0:
        case 1: {
          // No maintenance pass (a model call) in between.
          ASSERT_TRUE(write_maintenance_status(*state, Json{{"pendingMutations", 0}}).ok());
          Json added = call("memory:add", Json{{"content", text}, {"tags", Json{"t" + std::to_string(step % 3)}}});
          ids.push_back(added["id"]);
          break;
        }
        case 2:
          call("memory:update", Json{{"id", id}, {"content", text}, {"entities", Json{"e" + std::to_string(step)}}});
          break;
        case 3: call("memory:archive", Json{{"id", id}, {"reason", "step " + std::to_string(step)}}); break;
        default: call("memory:delete", Json{{"id", id}});
      }
      if (random() % 6 == 0) (void)take_held_memory_files(with_store(*state, memory_space_target).value());
      auto memories = with_store(*state, [](const AppStore& s) { return store_list<UserMemoryRecord>(s); }).value();
      auto history = with_store(*state, [](const AppStore& s) { return store_list<MemoryHistoryRecord>(s); }).value();
      ASSERT_EQ(read_file_text(folder / "catalog.json").value(), whole_pretty_text("memories", memories)) << step;
      ASSERT_EQ(read_file_text(folder / "history.json").value(), whole_pretty_text("items", history)) << step;
      const std::string markdown = read_file_text(folder / "MEMORY.md").value();
      const size_t stamp = markdown.find("自动生成时间：") + std::string("自动生成时间：").size();
      ASSERT_EQ(markdown, memory_markdown_text(memories, markdown.substr(stamp, markdown.find('\n', stamp) - stamp)))
          << step;
    }
  }
}

// A list longer than the summary shows (its newest active ones), many of
// the same age: adds, updates of listed and unlisted memories, archives and
// deletes leave the summary the whole list gives, after each one.
TEST_F(MemoryChangeCosts, TheSummaryOfALongListFollowsEveryChange) {
  state->store_writer->quiet_period = std::chrono::milliseconds(1);
  state->store_writer->longest_delay = std::chrono::milliseconds(1);
  std::vector<std::string> ids;
  ASSERT_TRUE(edit_store(*state, [&](AppStore& s) {
    for (int i = 0; i < 150; ++i) {
      UserMemoryRecord m;
      m.id = "long-" + std::to_string(i);
      m.content = "第" + std::to_string(i) + "条";
      m.type = "fact";
      m.created_at = 5000 + i % 40;
      if (i % 9 == 0) m.status = "archived";
      ids.push_back(m.id);
      testing::append_held_memory(s, m, "long-history-" + std::to_string(i));
    }
    return true;
  }));
  ASSERT_TRUE(sync_memory_index(*state).ok());
  ASSERT_TRUE(write_memory_files(*state, with_store(*state, copy_memory_lists).value()).ok());
  std::mt19937 random(5);
  for (int step = 0; step < 40; ++step) {
    const std::string id = ids[random() % ids.size()];
    switch (random() % 4) {
      case 0: {
        ASSERT_TRUE(write_maintenance_status(*state, Json{{"pendingMutations", 0}}).ok());
        ids.push_back(call("memory:add", Json{{"content", "新的 " + std::to_string(step)}})["id"]);
        break;
      }
      case 1: call("memory:update", Json{{"id", id}, {"content", "改过 " + std::to_string(step)}}); break;
      case 2: call("memory:archive", Json{{"id", id}, {"reason", "step"}}); break;
      default: call("memory:delete", Json{{"id", id}});
    }
    auto memories = with_store(*state, [](const AppStore& s) { return store_list<UserMemoryRecord>(s); }).value();
    const std::string markdown = read_file_text(folder / "MEMORY.md").value();
    const size_t stamp = markdown.find("自动生成时间：") + std::string("自动生成时间：").size();
    ASSERT_EQ(markdown, memory_markdown_text(memories, markdown.substr(stamp, markdown.find('\n', stamp) - stamp)))
        << step;
  }
}

// At a size where every file an add rewrites runs past the writer's
// gathering buffer and its runs sent on to the disk (megabytes each), a
// series of adds (their memory files written beside the status file),
// updates, archives and deletes leaves the catalog, the history, the
// summary and the store file byte for byte what a full rewrite of the same
// lists writes, and the status file counts every add.
TEST_F(MemoryChangeCosts, ChangesAtMegabytesLeaveTheFilesOfAFullRewrite) {
  state->store_writer->quiet_period = std::chrono::milliseconds(1);
  state->store_writer->longest_delay = std::chrono::milliseconds(1);
  ASSERT_TRUE(edit_store(*state, [](AppStore& s) {
    for (int i = 0; i < 3000; ++i) {
      UserMemoryRecord m;
      m.id = "many-" + std::to_string(i);
      m.content = "第" + std::to_string(i) + "条记忆 " + std::string(900 + i % 300, static_cast<char>('a' + i % 26));
      m.type = "fact";
      m.created_at = 5000 + i;
      testing::append_held_memory(s, m, "many-history-" + std::to_string(i));
    }
    return true;
  }));
  ASSERT_TRUE(sync_memory_index(*state).ok());
  ASSERT_TRUE(write_memory_files(*state, with_store(*state, copy_memory_lists).value()).ok());
  ASSERT_TRUE(write_maintenance_status(*state, Json{{"pendingMutations", 0}}).ok());
  std::string added = call("memory:add", Json{{"content", "喜欢雪山露营"}, {"tags", Json{"露营"}}})["id"];
  call("memory:update", Json{{"id", "many-17"}, {"content", "changed in the middle"}});
  call("memory:add", Json{{"content", "Coffee with oat milk"}});
  call("memory:delete", Json{{"id", "many-2999"}});
  call("memory:archive", Json{{"id", "held-3"}, {"reason", "outdated"}});
  // The held texts gone, as after a failed write: the next add writes the
  // store's lists whole.
  (void)take_held_memory_files(with_store(*state, memory_space_target).value());
  call("memory:add", Json{{"content", "after the texts went"}});
  call("memory:update", Json{{"id", added}, {"entities", Json{"雪山"}}});

  auto memories = with_store(*state, [](const AppStore& s) { return store_list<UserMemoryRecord>(s); }).value();
  auto history = with_store(*state, [](const AppStore& s) { return store_list<MemoryHistoryRecord>(s); }).value();
  const std::string catalog = read_file_text(folder / "catalog.json").value();
  EXPECT_GT(catalog.size(), size_t{3} << 20);
  EXPECT_TRUE(catalog == whole_pretty_text("memories", memories));
  EXPECT_TRUE(read_file_text(folder / "history.json").value() == whole_pretty_text("items", history));
  const std::string markdown = read_file_text(folder / "MEMORY.md").value();
  const size_t stamp = markdown.find("自动生成时间：") + std::string("自动生成时间：").size();
  EXPECT_EQ(markdown, memory_markdown_text(memories, markdown.substr(stamp, markdown.find('\n', stamp) - stamp)));
  EXPECT_EQ(parse_bounded_json(read_file_text(folder / "maintenance-status.json").value()).value()["pendingMutations"],
            3);

  ASSERT_TRUE(wait_for_store_saved(*state, std::chrono::seconds(30)).ok());
  AppStore copy = with_store(*state, [](const AppStore& s) { return clone_app_store(s); }).value();
  const fs::path whole = env.root() / "whole" / "zarvo-state.json";
  ASSERT_TRUE(persist_app_store(whole, copy).ok());
  const std::string written = testing::read_store_text(state->store_path);
  EXPECT_GT(written.size(), size_t{8} << 20);
  EXPECT_EQ(written.size(), read_file_text(whole).value().size());
  EXPECT_TRUE(written == read_file_text(whole).value());
  EXPECT_TRUE(wait_for_store_writer(*state, std::chrono::seconds(30)));
}

TEST_F(MemoryChangeCosts, AChangeCopiesOnlyItselfAndFallsBackToTheStoreWhenTheHeldTextsWent) {
  MemoryAddRequest request;
  request.content = "only this one";
  auto added = add_memory_locked(*state, std::nullopt, request).value();
  ASSERT_TRUE(added.copies.change.has_value());
  EXPECT_TRUE(added.copies.memories.empty());
  EXPECT_TRUE(added.copies.history.empty());
  EXPECT_EQ(added.copies.change->memories.size(), 1u);
  EXPECT_EQ(added.copies.change->appended_history.size(), 1u);

  // The texts the change was made against are gone (as after a failed
  // write): the store's lists as they stand are written instead.
  const MemorySpaceTarget target = added.copies.target;
  ASSERT_TRUE(take_held_memory_files(target).has_value());
  ASSERT_TRUE(write_memory_files(*state, added.copies).ok());
  auto memories = with_store(*state, [](const AppStore& s) { return store_list<UserMemoryRecord>(s); }).value();
  EXPECT_EQ(read_file_text(folder / "catalog.json").value(), whole_pretty_text("memories", memories));
  // Nothing held: the next change copies the whole lists.
  ASSERT_TRUE(take_held_memory_files(target).has_value());
  auto next = add_memory_locked(*state, std::nullopt, request).value();
  EXPECT_FALSE(next.copies.change.has_value());
  EXPECT_EQ(next.copies.memories.size(), 8u);
}

}  // namespace
}  // namespace zarvo
