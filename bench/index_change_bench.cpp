// One changed file in a large library: a tracked folder of 1,000 or 4,000
// generated files (notes of long lines, manual-like pages of short lines,
// English and Chinese mixed; about 30 blocks a file) indexed once, then one
// file of it replaced by new text (or a new file added, or that file removed
// again) and the index run the watcher's job makes ("full_rebuild"), against
// indexing that file alone (a folder of only that file, from a new catalog),
// measured alternately in the same run. The figures are the medians; the
// ratio is the run's against the file's alone.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app_state/app_store.h"
#include "app_state/store_lists.h"
#include "bench_files.h"
#include "bench_text_corpus.h"
#include "bench_tracked_folder.h"
#include "commands/dispatch.h"
#include "knowledge_index/catalog_connection.h"
#include "knowledge_index/indexer_runs.h"
#include "knowledge_index/migration.h"
#include "knowledge_index/schema.h"
#include "records/document_source_record.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream out;
  out << in.rdbuf();
  return out.str();
}

struct Library {
  BenchFolder dir{"index-change"};
  std::unique_ptr<AppState> state;         // the whole library
  std::unique_ptr<AppState> alone;         // a folder of the one file
  fs::path folder, alone_folder, changed;  // `changed` relative to both folders
  uint64_t versions = 0;
  int64_t blocks = 0;
  double first_run_s = 0;
};

int64_t block_count(AppState& state) {
  SqliteConnection db = open_knowledge_catalog(state).value();
  return query_count(db, "SELECT COUNT(*) FROM knowledge_document_blocks").value_or(0);
}

Library& library(int files) {
  static std::map<int, std::unique_ptr<Library>> made;
  auto& slot = made[files];
  if (slot) return *slot;
  slot = std::make_unique<Library>();
  Library& l = *slot;
  l.folder = l.dir.root / "tracked";
  l.alone_folder = l.dir.root / "alone";
  BenchTextCorpus(79).write_folder(l.folder, files);
  l.changed = "part-3/note-150.md";
  l.state = tracked_folder_state(l.dir.root / "home", l.folder, files);
  l.alone = tracked_folder_state(l.dir.root / "alone-home", l.alone_folder, 1);
  const auto start = Clock::now();
  Status indexed = rebuild_knowledge_index(*l.state, true);
  l.first_run_s = std::chrono::duration<double>(Clock::now() - start).count();
  if (!indexed.ok()) std::fprintf(stderr, "first run failed: %s\n", indexed.error().c_str());
  l.blocks = block_count(*l.state);
  // As start-up's migration check leaves a catalog: its parses may be used.
  SqliteConnection db = open_knowledge_catalog(*l.state).value();
  (void)stamp_current_index_versions(db);
  return l;
}

// New text for a file: a note of the same kind from another seed.
std::string new_version(Library& l) {
  const fs::path scratch = l.dir.root / "scratch";
  fs::remove_all(scratch);
  BenchTextCorpus(1000 + ++l.versions).write_folder(scratch, 1);
  return read_text(scratch / "part-0" / "note-0.md");
}

double timed_run(AppState& state, benchmark::State& s) {
  const auto start = Clock::now();
  Status indexed = rebuild_knowledge_index(state, true);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!indexed.ok()) s.SkipWithError(indexed.error().c_str());
  return seconds;
}

// The file alone: its folder holds only it, indexed from a new catalog.
double alone_run(Library& l, const std::string& text, benchmark::State& s) {
  fs::remove_all(l.alone_folder);
  write_bench_file(l.alone_folder / l.changed, text);
  const fs::path index_root = knowledge_index_root(*l.alone).value();
  drop_pooled_catalog_connections(index_root);
  fs::remove_all(index_root);
  return timed_run(*l.alone, s);
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[values.size() / 2];
}

void report(benchmark::State& s, Library& l, const std::vector<double>& run, const std::vector<double>& alone) {
  const double run_ms = median(run) * 1000, alone_ms = median(alone) * 1000;
  s.counters["files"] = static_cast<double>(s.range(0));
  s.counters["blocks"] = static_cast<double>(l.blocks);
  s.counters["first_run_s"] = l.first_run_s;
  s.counters["run_ms"] = run_ms;
  s.counters["file_alone_ms"] = alone_ms;
  s.counters["ratio"] = alone_ms > 0 ? run_ms / alone_ms : 0;
}

// One file of the library replaced by new text.
void BM_OneFileReplaced(benchmark::State& s) {
  Library& l = library(static_cast<int>(s.range(0)));
  std::vector<double> run, alone;
  int turn = 0;
  for (auto _ : s) {
    const std::string text = new_version(l);
    write_bench_file(l.folder / l.changed, text);
    if (turn++ % 2 == 0) {
      run.push_back(timed_run(*l.state, s));
      alone.push_back(alone_run(l, text, s));
    } else {
      alone.push_back(alone_run(l, text, s));
      run.push_back(timed_run(*l.state, s));
    }
    s.SetIterationTime(run.back());
  }
  report(s, l, run, alone);
}
BENCHMARK(BM_OneFileReplaced)->Arg(1000)->Arg(4000)->Iterations(7)->UseManualTime()->Unit(benchmark::kMillisecond);

// A new file added to the library, then removed again (the removal's run
// timed too, against the same file alone).
void BM_OneFileAddedThenRemoved(benchmark::State& s) {
  Library& l = library(static_cast<int>(s.range(0)));
  std::vector<double> added, removed, alone;
  const fs::path extra = l.folder / "part-new" / "note-new.md";
  for (auto _ : s) {
    const std::string text = new_version(l);
    write_bench_file(extra, text);
    added.push_back(timed_run(*l.state, s));
    alone.push_back(alone_run(l, text, s));
    fs::remove_all(extra.parent_path());
    removed.push_back(timed_run(*l.state, s));
    s.SetIterationTime(added.back());
  }
  report(s, l, added, alone);
  const double alone_ms = median(alone) * 1000;
  s.counters["removed_run_ms"] = median(removed) * 1000;
  s.counters["removed_ratio"] = alone_ms > 0 ? median(removed) * 1000 / alone_ms : 0;
}
BENCHMARK(BM_OneFileAddedThenRemoved)
    ->Arg(1000)
    ->Arg(4000)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

// The run a person asks for: "knowledge:rebuild-catalog" (a full run,
// the visual index allowed) through the dispatcher, timed until its build
// and whatever it made due have ended.
double channel_run(AppState& state, benchmark::State& s) {
  const auto start = Clock::now();
  Result<Json> asked =
      dispatch_ipc_channel(state, "knowledge:rebuild-catalog", Json{{"mode", "full"}, {"includeVisualIndex", true}});
  state.detached_work.wait_idle();
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  if (!asked.ok()) s.SkipWithError(asked.error().c_str());
  auto failed = state.knowledge_index_jobs.with([](KnowledgeIndexJobFlags& f) { return f.last_error; });
  if (failed.ok() && *failed) s.SkipWithError((*failed)->c_str());
  return seconds;
}

// Indexing the whole library from a new catalog (the first run, asked for
// through the channel), against
// SQLite's own copy of the run's finished rows into the same schema: a new
// catalog file made by the schema's writer, every document, block (its
// trigram rows by the table's own trigger), mirror row and anchor copied by
// `INSERT … SELECT` in one transaction, and the block search file's two
// tables likewise, its log then emptied as the run empties the catalog's;
// measured alternately in the same run.
double sqlite_copy_seconds(Library& l, double& log_emptied_s) {
  const fs::path copy = l.dir.root / "copy";
  fs::remove_all(copy);
  fs::create_directories(copy);
  const fs::path index_root = knowledge_index_root(*l.state).value();
  const auto start = Clock::now();
  (void)ensure_knowledge_catalog_file(HeldFolder::open_real(fs::canonical(copy)).value(), "knowledge_catalog.sqlite");
  SqliteConnection db = open_catalog_file(copy / "knowledge_catalog.sqlite").value();
  const std::string attach = "ATTACH DATABASE '" + (index_root / "knowledge_catalog.sqlite").string() +
                             "' AS done; ATTACH DATABASE '" + (copy / "blocks.sqlite").string() +
                             "' AS search; ATTACH DATABASE '" +
                             (index_root / "block_search" / "blocks.sqlite").string() + "' AS search_done;";
  (void)db.exec(attach.c_str());
  // The page caches the run's own connection keeps while it copies.
  (void)db.exec(
      "PRAGMA main.cache_size = -65536; PRAGMA done.cache_size = -65536; PRAGMA search.cache_size = "
      "-65536; PRAGMA search.journal_mode = OFF; PRAGMA search.synchronous = OFF;");
  Status copied = db.exec(
      "CREATE VIRTUAL TABLE search.blocks USING fts5(title, relative_path, text, normalized_text, content='', "
      "tokenize='unicode61');"
      "CREATE TABLE search.block_ids (id INTEGER PRIMARY KEY, block_id TEXT NOT NULL, source_id TEXT NOT NULL);"
      "BEGIN;"
      "INSERT INTO knowledge_canonical_documents SELECT * FROM done.knowledge_canonical_documents;"
      "INSERT INTO knowledge_document_blocks SELECT * FROM done.knowledge_document_blocks ORDER BY rowid;"
      "INSERT INTO knowledge_document_blocks_fts (block_id, source_id, title, text, normalized_text, relative_path) "
      "SELECT block_id, source_id, title, text, normalized_text, relative_path FROM knowledge_document_blocks ORDER "
      "BY rowid;"
      "INSERT INTO knowledge_citation_anchors SELECT * FROM done.knowledge_citation_anchors;"
      "INSERT INTO search.block_ids SELECT * FROM search_done.block_ids;"
      "INSERT INTO search.blocks (rowid, title, relative_path, text, normalized_text) SELECT i.id, b.title, "
      "b.relative_path, b.text, b.normalized_text FROM search.block_ids i JOIN knowledge_document_blocks b ON "
      "b.block_id = i.block_id ORDER BY i.id;"
      "COMMIT;");
  if (!copied.ok()) std::fprintf(stderr, "the copy failed: %s\n", copied.error().c_str());
  (void)db.exec("DETACH DATABASE done; DETACH DATABASE search; DETACH DATABASE search_done;");
  // Ended as the run ends its catalog: the log written into the database
  // and emptied, so no copy of the new pages stays beside it.
  const auto emptying = Clock::now();
  empty_catalog_log(db);
  const auto end = Clock::now();
  log_emptied_s = std::chrono::duration<double>(end - emptying).count();
  return std::chrono::duration<double>(end - start).count();
}

// The two take turns at going first: what the disk still writes back of the
// one before falls on each alike.
void BM_IndexLibraryAgainstSqliteCopy(benchmark::State& s) {
  Library& l = library(static_cast<int>(s.range(0)));
  static std::map<int64_t, int> turns;
  std::vector<double> ours, copied, emptied;
  double log_emptied_s = 0;
  for (auto _ : s) {
    // The copy reads the rows of the run before (the library's first one).
    const bool copy_first = turns[s.range(0)]++ % 2 == 1;
    if (copy_first) copied.push_back(sqlite_copy_seconds(l, log_emptied_s));
    const fs::path index_root = knowledge_index_root(*l.state).value();
    drop_pooled_catalog_connections(index_root);
    fs::remove_all(index_root);
    ours.push_back(channel_run(*l.state, s));
    if (!copy_first) copied.push_back(sqlite_copy_seconds(l, log_emptied_s));
    emptied.push_back(log_emptied_s);
    s.SetIterationTime(ours.back());
  }
  SqliteConnection db = open_knowledge_catalog(*l.state).value();
  (void)stamp_current_index_versions(db);
  s.counters["blocks"] = static_cast<double>(l.blocks);
  s.counters["indexing_s"] = median(ours);
  s.counters["sqlite_copy_s"] = median(copied);
  s.counters["sqlite_log_emptied_s"] = median(emptied);
  s.counters["ratio"] = median(ours) / median(copied);
}
BENCHMARK(BM_IndexLibraryAgainstSqliteCopy)
    ->Arg(1000)
    ->Arg(4000)
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kSecond);

}  // namespace
}  // namespace zarvo
