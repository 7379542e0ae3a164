// How many full index runs a start and a folder's registration bring, and
// what the run at the next start writes of files that did not change; the
// program's own start sequence and source watcher on real PDFs (drawn with
// cairo, read by pdftotext). Counted by triggers on the catalog: each run
// that ends well stamps "last_successful_rebuild_at", each document, block
// and anchor written or removed leaves a row naming its document.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "app_state/workspace.h"
#include "commands/dispatch.h"
#include "document_parse/pdf_fixtures.h"
#include "helpers/sqlite_connection.h"
#include "helpers/sqlite_statement.h"
#include "knowledge/document_sources.h"
#include "knowledge/knowledge_refresh.h"
#include "knowledge_index/catalog_connection.h"
#include "knowledge_index/index_jobs.h"
#include "knowledge_index/schema.h"
#include "knowledge_index/source_watcher.h"
#include "support/document_sources.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

constexpr const char* kWriteCounters =
    "CREATE TABLE IF NOT EXISTS test_writes (what TEXT NOT NULL, document_id TEXT NOT NULL);"
    "CREATE TRIGGER IF NOT EXISTS test_run_stamped AFTER INSERT ON knowledge_meta "
    "WHEN NEW.key = 'last_successful_rebuild_at' BEGIN INSERT INTO test_writes VALUES ('run', ''); END;"
    "CREATE TRIGGER IF NOT EXISTS test_run_stamped_again AFTER UPDATE ON knowledge_meta "
    "WHEN NEW.key = 'last_successful_rebuild_at' BEGIN INSERT INTO test_writes VALUES ('run', ''); END;"
    "CREATE TRIGGER IF NOT EXISTS test_document_in AFTER INSERT ON knowledge_canonical_documents "
    "BEGIN INSERT INTO test_writes VALUES ('document', NEW.document_id); END;"
    "CREATE TRIGGER IF NOT EXISTS test_document_out AFTER DELETE ON knowledge_canonical_documents "
    "BEGIN INSERT INTO test_writes VALUES ('document', OLD.document_id); END;"
    "CREATE TRIGGER IF NOT EXISTS test_block_in AFTER INSERT ON knowledge_document_blocks "
    "BEGIN INSERT INTO test_writes VALUES ('block', NEW.document_id); END;"
    "CREATE TRIGGER IF NOT EXISTS test_block_out AFTER DELETE ON knowledge_document_blocks "
    "BEGIN INSERT INTO test_writes VALUES ('block', OLD.document_id); END;"
    "CREATE TRIGGER IF NOT EXISTS test_anchor_in AFTER INSERT ON knowledge_citation_anchors "
    "BEGIN INSERT INTO test_writes VALUES ('anchor', NEW.document_id); END;"
    "CREATE TRIGGER IF NOT EXISTS test_anchor_out AFTER DELETE ON knowledge_citation_anchors "
    "BEGIN INSERT INTO test_writes VALUES ('anchor', OLD.document_id); END;";

class IndexRunCountTest : public ::testing::Test {
 protected:
  void SetUp() override {
    library = env.root() / "library";
    begin_life();
  }
  // The state stops and joins the watcher, whose hooks write `turns`.
  void TearDown() override { state.reset(); }

  void begin_life() {
    state = testing::make_test_app_state(env, Json::object());
    knowledge = workspace_root(*state).value() / "knowledge";
    fs::create_directories(knowledge);
  }
  void end_life() {
    state.reset();
    std::lock_guard lock(turns_mutex);
    turns.clear();
  }

  // The catalog ensured, with the counting table and its triggers.
  void count_writes() {
    ASSERT_TRUE(ensure_knowledge_catalog(*state).ok());
    SqliteConnection db = open_catalog_file(knowledge_index_root(*state).value() / kKnowledgeCatalogFileName).value();
    ASSERT_TRUE(db.exec(kWriteCounters).ok());
  }
  int64_t runs() {
    SqliteConnection db = open_catalog_file(knowledge_index_root(*state).value() / kKnowledgeCatalogFileName).value();
    SqliteStatement count(db, "SELECT count(*) FROM test_writes WHERE what = 'run'");
    EXPECT_TRUE(count.step().value_or(false));
    return count.integer(0).value_or(-1);
  }
  // The documents whose rows of this kind were written or removed.
  std::set<std::string> written(const char* what) {
    SqliteConnection db = open_catalog_file(knowledge_index_root(*state).value() / kKnowledgeCatalogFileName).value();
    SqliteStatement rows(db, "SELECT DISTINCT document_id FROM test_writes WHERE what = ?1");
    rows.bind(1, std::string(what));
    std::set<std::string> out;
    while (rows.step().value_or(false)) out.insert(rows.text(0).value_or(""));
    return out;
  }
  int64_t documents() {
    SqliteConnection db = open_catalog_file(knowledge_index_root(*state).value() / kKnowledgeCatalogFileName).value();
    SqliteStatement count(db, "SELECT count(*) FROM knowledge_canonical_documents");
    EXPECT_TRUE(count.step().value_or(false));
    return count.integer(0).value_or(-1);
  }

  // What the program's start runs for the index, then its source watcher
  // with the program's own hooks (each turn of its loop noted).
  void start_as_the_program_does() {
    ASSERT_TRUE(ensure_knowledge_catalog(*state).ok());
    ASSERT_TRUE(recover_knowledge_index_at_start(*state).ok());
    ASSERT_TRUE(ensure_knowledge_index_ready(*state).ok());
    KnowledgeWatchHooks hooks;
    hooks.roots = [this](AppState& s) {
      {
        std::lock_guard lock(turns_mutex);
        turns.push_back(Clock::now());
      }
      return knowledge_watch_roots(s);
    };
    hooks.needs_full_run = knowledge_change_needs_index_pass;
    if (!program_timing) {
      timing.quiet = 100ms;
      timing.turn = 10ms;
    }
    start_knowledge_source_watcher(*state, hooks, timing);
  }

  bool wait_for(const std::function<bool()>& done) {
    const auto deadline = Clock::now() + 120s;
    while (!done() && Clock::now() < deadline) std::this_thread::sleep_for(5ms);
    return done();
  }
  std::vector<fs::path> watched() {
    return state->knowledge_index_jobs.with([](KnowledgeIndexJobFlags& f) { return f.watched_roots; }).value();
  }
  bool idle() {
    auto flags = state->knowledge_index_jobs.with([](KnowledgeIndexJobFlags& f) { return f; }).value();
    return !flags.is_building && flags.pending_count == 0 && !flags.visual_check_running;
  }
  // Until the watcher has acted on what it saw so far: two turns of its loop
  // begun a quiet time from now (the first of them found the quiet time
  // passed and acted before the second began); then until the index is idle.
  void settle() {
    const auto from = Clock::now() + timing.quiet;
    ASSERT_TRUE(wait_for([&] {
      std::lock_guard lock(turns_mutex);
      return std::count_if(turns.begin(), turns.end(), [&](Clock::time_point at) { return at >= from; }) >= 2;
    }));
    ASSERT_TRUE(wait_for([&] { return idle(); }));
  }

  // The next life of the program on the same home, the registry read as the
  // program reads it: its start counted afresh.
  void next_life() {
    end_life();
    begin_life();
    ASSERT_TRUE(reload_knowledge_from_disk(*state).ok());
    count_writes();
    SqliteConnection db = open_catalog_file(knowledge_index_root(*state).value() / kKnowledgeCatalogFileName).value();
    ASSERT_TRUE(db.exec("DELETE FROM test_writes").ok());
    start_as_the_program_does();
    ASSERT_TRUE(wait_for([&] { return watched() == std::vector<fs::path>{knowledge, library}; }));
    settle();
  }
  // A captured note's folder, as a capture writes it.
  void write_note(const std::string& id, const std::string& title) {
    const fs::path folder = knowledge / "redbook" / id;
    testing::write_file(folder / "meta.json", R"({"id":")" + id + R"(","type":"xhs-note","title":")" + title +
                                                  R"(","createdAt":"1790000000000"})");
    testing::write_file(folder / "content.md", "正文：" + title + "\n");
  }
  // The catalog's items by id, with their titles.
  std::map<std::string, std::string> items() {
    SqliteConnection db = open_catalog_file(knowledge_index_root(*state).value() / kKnowledgeCatalogFileName).value();
    SqliteStatement rows(db, "SELECT item_id, title FROM knowledge_items WHERE kind = 'redbook-note'");
    std::map<std::string, std::string> out;
    while (rows.step().value_or(false)) out[rows.text(0).value_or("")] = rows.text(1).value_or("");
    return out;
  }

  void write_pdfs(int count) {
    for (int i = 0; i < count; ++i)
      testing::write_shape_pdf(library / ("paper-" + std::to_string(i) + ".pdf"), 1 + i % 3, true);
  }

  testing::TempEnv env;
  std::mutex turns_mutex;
  std::vector<Clock::time_point> turns;
  KnowledgeWatchTiming timing;
  bool program_timing = false;  // the watcher's own quiet time and turn
  fs::path library;
  fs::path knowledge;
  std::unique_ptr<AppState> state;
};

// The first start of an empty index runs it once: the watcher's first watch
// leaves what it finds to that run. A folder registered then is indexed by
// the run its registration asks for alone, whether the watcher finds the
// new root while that run is under way or after it ended.
TEST_F(IndexRunCountTest, AStartAndARegistrationEachBringOneFullRun) {
  count_writes();
  start_as_the_program_does();
  ASSERT_TRUE(wait_for([&] { return watched() == std::vector<fs::path>{knowledge}; }));
  settle();
  EXPECT_EQ(runs(), 1);

  write_pdfs(6);
  Result<Json> saved = save_document_source(nullptr, *state, "tracked-folder", library, "Library", false);
  ASSERT_TRUE(saved.ok()) << saved.error();
  ASSERT_TRUE(wait_for([&] { return watched() == std::vector<fs::path>{knowledge, library}; }));
  settle();
  EXPECT_EQ(runs(), 2);
  EXPECT_EQ(documents(), 6);
  EXPECT_TRUE(knowledge_index_status(*state).value()["pendingRebuildReason"].is_null());

  // A change inside the folder is still read, and so is the registry
  // written by another hand than a registration's.
  testing::write_shape_pdf(library / "added.pdf", 2, true);
  ASSERT_TRUE(wait_for([&] { return documents() == 7; }));
  settle();
  EXPECT_EQ(runs(), 3);
  const fs::path registry = knowledge / "docs" / "sources.json";
  testing::write_file(registry, testing::read_file(registry));
  ASSERT_TRUE(wait_for([&] { return runs() > 3; }));
  settle();
  EXPECT_EQ(runs(), 4);
}

// A registration through the channel, as the window and a local program
// send it: the registry it writes and the events it sends to the front end
// bring no run beside the one it asks for.
TEST_F(IndexRunCountTest, ARegistrationThroughTheChannelBringsOneFullRun) {
  program_timing = true;
  count_writes();
  start_as_the_program_does();
  ASSERT_TRUE(wait_for([&] { return watched() == std::vector<fs::path>{knowledge}; }));
  settle();
  ASSERT_EQ(runs(), 1);

  struct Round {
    ChannelCaller caller;
    fs::path folder;
    int64_t documents;
  };
  // A program outside the window may name only a folder in the workspace.
  const fs::path in_workspace = workspace_root(*state).value() / "papers";
  std::vector<fs::path> roots{knowledge};
  int64_t expected_runs = 1;
  for (const Round& round :
       {Round{ChannelCaller::Window, library, 2}, Round{ChannelCaller::Outside, in_workspace, 4}}) {
    SCOPED_TRACE(round.folder.string());
    for (int i = 0; i < 2; ++i)
      testing::write_shape_pdf(round.folder / ("paper-" + std::to_string(i) + ".pdf"), 1 + i, true);
    Result<Json> saved =
        dispatch_ipc_channel(*state, "knowledge:ingest-document-source",
                             Json{{"kind", "tracked-folder"}, {"rootPath", round.folder.string()}}, round.caller);
    ASSERT_TRUE(saved.ok()) << saved.error();
    ASSERT_EQ(saved->value("success", false), true) << saved->dump();
    roots.push_back(round.folder);
    ASSERT_TRUE(wait_for([&] { return watched() == roots; }));
    settle();
    EXPECT_EQ(runs(), ++expected_runs);
    EXPECT_EQ(documents(), round.documents);
  }
}

// The run of the next start's first watch writes the documents, blocks and
// anchors of the files that changed while the program was not running, and
// none of the others: PDFs read from their text layer keep their rows, also
// when their times moved and they are hashed again.
TEST_F(IndexRunCountTest, TheNextStartWritesOnlyTheFilesThatChanged) {
  write_pdfs(6);
  testing::write_file(library / "notes.md", "# Notes\n\nbeside the papers\n");
  testing::register_document_sources(*state, knowledge, {{"lib", library}});
  start_as_the_program_does();
  ASSERT_TRUE(wait_for([&] { return watched() == std::vector<fs::path>{knowledge, library}; }));
  settle();
  ASSERT_EQ(documents(), 7);
  end_life();

  testing::write_shape_pdf(library / "paper-2.pdf", 5, true);  // changed
  const fs::path touched = library / "paper-4.pdf";            // the same bytes, written again
  const std::string bytes = testing::read_file(touched);
  testing::write_file(touched, bytes);

  begin_life();
  testing::register_document_sources(*state, knowledge, {{"lib", library}});
  count_writes();
  start_as_the_program_does();
  ASSERT_TRUE(wait_for([&] { return watched() == std::vector<fs::path>{knowledge, library}; }));
  settle();
  EXPECT_EQ(runs(), 1);  // the first watch's run, for what changed meanwhile
  const std::set<std::string> changed{"lib:paper-2.pdf"};
  EXPECT_EQ(written("document"), changed);
  EXPECT_EQ(written("block"), changed);
  EXPECT_EQ(written("anchor"), changed);
  EXPECT_EQ(documents(), 7);
}

// A start whose folders stand as the index last read them brings no run and
// writes nothing. A note edited, added or removed, or a source's file
// changed, while the program was not running is read by the next start's
// run; the start after that, with nothing changed, brings none again.
TEST_F(IndexRunCountTest, AStartReadsWhatChangedWhileStoppedAndNothingElse) {
  timing.settled = 0ms;  // the files are not changed again within a time stamp
  for (const char* id : {"n0", "n1", "n2"}) write_note(id, std::string("笔记 ") + id);
  write_pdfs(2);
  testing::register_document_sources(*state, knowledge, {{"lib", library}});
  start_as_the_program_does();
  ASSERT_TRUE(wait_for([&] { return watched() == std::vector<fs::path>{knowledge, library}; }));
  settle();
  // The first start's run may have planned before the watch was made; the
  // next one's stores what its watch saw.
  next_life();
  ASSERT_EQ(items().size(), 3u);

  next_life();
  EXPECT_EQ(runs(), 0);
  EXPECT_TRUE(written("document").empty());
  EXPECT_TRUE(written("block").empty());

  struct Change {
    const char* what;
    std::function<void()> make;
    std::map<std::string, std::string> items;
    std::set<std::string> documents;
  };
  const std::map<std::string, std::string> edited{{"n0", "笔记 n0"}, {"n1", "改过的笔记"}, {"n2", "笔记 n2"}};
  std::map<std::string, std::string> added = edited;
  added["n3"] = "新笔记";
  std::map<std::string, std::string> removed = added;
  removed.erase("n0");
  for (const Change& change : {
           Change{"a note edited", [&] { write_note("n1", "改过的笔记"); }, edited, {}},
           Change{"a note added", [&] { write_note("n3", "新笔记"); }, added, {}},
           Change{"a note removed", [&] { fs::remove_all(knowledge / "redbook" / "n0"); }, removed, {}},
           Change{"a source's file changed",
                  [&] { testing::write_shape_pdf(library / "paper-1.pdf", 4, true); },
                  removed,
                  {"lib:paper-1.pdf"}},
       }) {
    SCOPED_TRACE(change.what);
    end_life();
    change.make();
    next_life();
    EXPECT_EQ(runs(), 1);
    EXPECT_EQ(items(), change.items);
    EXPECT_EQ(written("document"), change.documents);
  }

  next_life();
  EXPECT_EQ(runs(), 0);
  EXPECT_EQ(items(), removed);
}

}  // namespace
}  // namespace zarvo
