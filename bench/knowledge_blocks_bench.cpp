// Knowledge blocks: 100,000 blocks (20 sources, mixed Chinese and English,
// about 400 characters each) written through `replace_all_document_blocks`
// (block rows, FTS5 mirror and the rebuilt block search index) against a plain
// FTS5 insert of the same texts in one transaction; and the lexical block
// search (limit 20, 50 fixed queries) against a plain FTS5 MATCH of the same
// terms ORDER BY rank LIMIT 20, with the hybrid search reported too.
#include <benchmark/benchmark.h>


#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app_state/app_store.h"
#include "app_state/store_lists.h"
#include "bench_files.h"
#include "bench_text_corpus.h"
#include "bench_tracked_folder.h"
#include "knowledge_index/block_search.h"
#include "knowledge_index/catalog_connection.h"
#include "knowledge_index/document_block_writers.h"
#include "knowledge_index/indexer_runs.h"
#include "knowledge_index/schema.h"
#include "records/document_source_record.h"
#include "workspace/text_embedding.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

constexpr int kBlocks = 100000;
constexpr int kSources = 20;

// A vocabulary of 3,000 two-ideograph words and 3,000 English-like words;
// each block draws about 400 characters of them.
std::string chinese_word(uint32_t n) {
  std::string out;
  for (uint32_t c : {0x4E00 + (n * 7) % 20000, 0x4E00 + (n * 13 + 5) % 20000}) {
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
  return out;
}

std::string english_word(uint32_t n) {
  static const char* const kSyllables[] = {"ka", "lo", "mi", "ter", "zu", "pra", "ven", "dol", "sif", "qua"};
  std::string out;
  for (int i = 0; i < 3; ++i, n /= 10) out += kSyllables[n % 10];
  return out + std::to_string(n % 3);
}

uint32_t next_random(uint32_t& seed) {
  seed = seed * 1664525u + 1013904223u;
  return seed >> 8;
}

std::string block_text(int i) {
  uint32_t seed = static_cast<uint32_t>(i) * 2654435761u + 1;
  std::string text;
  size_t chars = 0;
  while (chars < 400) {
    if (next_random(seed) % 2) {
      text += chinese_word(next_random(seed) % 3000);
      chars += 2;
    } else {
      std::string word = english_word(next_random(seed) % 3000);
      text += " " + word + " ";
      chars += word.size() + 2;
    }
  }
  return text;
}

std::vector<DocumentBlockRecord> bench_blocks() {
  std::vector<DocumentBlockRecord> blocks;
  blocks.reserve(kBlocks);
  for (int i = 0; i < kBlocks; ++i) {
    DocumentBlockRecord b;
    b.document_id = "doc-" + std::to_string(i / 20);
    b.block_id = b.document_id + "#" + std::to_string(i % 20);
    b.source_id = "source-" + std::to_string(i % kSources);
    b.root_path = "/r";
    b.relative_path = "folder/" + b.document_id + ".md";
    b.absolute_path = "/r/" + b.relative_path;
    b.text = block_text(i);
    b.normalized_text = normalize_search_text(b.text);
    b.semantic_vector_json = json_compact_text(Json(local_hash_embedding(b.normalized_text)));
    b.block_index = i % 20;
    b.updated_at = "1";
    blocks.push_back(std::move(b));
  }
  return blocks;
}

struct Fixture {
  fs::path dir;
  std::unique_ptr<AppState> state;
  std::vector<DocumentBlockRecord> blocks;
};

Fixture& fixture() {
  static Fixture f = [] {
    Fixture out;
    out.dir = fs::temp_directory_path() / "zarvo-knowledge-blocks-bench";
    fs::remove_all(out.dir);
    fs::create_directories(out.dir);
    auto store = std::make_unique<AppStore>();
    store->spaces.push_back(SpaceRecord{"default", "默认空间", "1", "2"});
    store->active_space_id = "default";
    store->settings = Json{{"workspace_dir", (out.dir / "workspace").string()}};
    out.state = make_app_state(out.dir / "zarvo-state.json", std::move(store), out.dir / "workspace");
    out.blocks = bench_blocks();
    return out;
  }();
  return f;
}

// Each iteration is one query; the p50 of the per-query times is the figure.
class QueryTimes {
 public:
  void add(std::chrono::steady_clock::duration d) {
    ms_.push_back(std::chrono::duration<double, std::milli>(d).count());
  }
  void report(benchmark::State& s) {
    if (ms_.empty()) return;
    std::sort(ms_.begin(), ms_.end());
    s.counters["p50_ms"] = ms_[ms_.size() / 2];
    s.counters["p90_ms"] = ms_[ms_.size() * 9 / 10];
  }

 private:
  std::vector<double> ms_;
};

std::vector<std::string> queries() {
  std::vector<std::string> out;
  for (uint32_t i = 0; i < 50; ++i)
    out.push_back(i % 2 ? english_word(i * 53 % 3000) + " " + english_word(i * 97 % 3000)
                        : chinese_word(i * 61 % 3000) + " " + english_word(i * 31 % 3000));
  return out;
}

void BM_ReplaceAllDocumentBlocks(benchmark::State& s) {
  Fixture& f = fixture();
  for (auto _ : s) {
    Status written = replace_all_document_blocks(*f.state, f.blocks);
    if (!written.ok()) s.SkipWithError(written.error().c_str());
  }
  s.counters["blocks_per_second"] = benchmark::Counter(kBlocks, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_ReplaceAllDocumentBlocks)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();

void BM_PlainFts5Insert(benchmark::State& s) {
  Fixture& f = fixture();
  const fs::path file = f.dir / "plain.sqlite";
  for (auto _ : s) {
    fs::remove(file);
    SqliteConnection db = open_catalog_file(file).value();
    (void)db.exec(
        "PRAGMA journal_mode = WAL; CREATE VIRTUAL TABLE t USING fts5(block_id UNINDEXED, "
        "source_id UNINDEXED, title, text, normalized_text, relative_path, tokenize='unicode61'); BEGIN");
    SqliteStatement* insert = db.cached("INSERT INTO t VALUES (?1, ?2, ?3, ?4, ?5, ?6)").value();
    for (const DocumentBlockRecord& b : f.blocks) {
      insert->clear();
      (void)insert->bind(1, b.block_id)
          .bind(2, b.source_id)
          .bind(3, b.title)
          .bind(4, b.text)
          .bind(5, b.normalized_text)
          .bind(6, b.relative_path)
          .run();
    }
    (void)db.exec("COMMIT");
  }
  s.counters["blocks_per_second"] = benchmark::Counter(kBlocks, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PlainFts5Insert)->Unit(benchmark::kMillisecond)->Iterations(1)->Repetitions(3)->UseRealTime();

void search_bench(benchmark::State& s, bool hybrid) {
  Fixture& f = fixture();
  static bool written = replace_all_document_blocks(*f.state, f.blocks).ok();
  if (!written) return s.SkipWithError("blocks not written");
  const std::vector<std::string> qs = queries();
  size_t i = 0;
  QueryTimes times;
  for (auto _ : s) {
    auto start = std::chrono::steady_clock::now();
    BlockSearchRequest request;
    request.source_id = "source-" + std::to_string(i % kSources);
    request.query = qs[i++ % qs.size()];
    request.limit = 20;
    request.hybrid = hybrid;
    auto results = search_document_blocks(*f.state, request);
    if (!results.ok()) return s.SkipWithError(results.error().c_str());
    benchmark::DoNotOptimize(results->size());
    times.add(std::chrono::steady_clock::now() - start);
  }
  times.report(s);
}

void BM_SearchDocumentBlocksLexical(benchmark::State& s) { search_bench(s, false); }
BENCHMARK(BM_SearchDocumentBlocksLexical)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_SearchDocumentBlocksHybrid(benchmark::State& s) { search_bench(s, true); }
BENCHMARK(BM_SearchDocumentBlocksHybrid)->Unit(benchmark::kMillisecond)->Iterations(50);

void BM_PlainFts5Match(benchmark::State& s) {
  Fixture& f = fixture();
  static bool written = replace_all_document_blocks(*f.state, f.blocks).ok();
  if (!written) return s.SkipWithError("blocks not written");
  SqliteConnection db = open_knowledge_catalog(*f.state).value();
  const std::vector<std::string> qs = queries();
  size_t i = 0;
  QueryTimes times;
  for (auto _ : s) {
    auto start = std::chrono::steady_clock::now();
    std::string expression;
    for (const std::string& term : block_query_terms(normalize_search_text(qs[i % qs.size()])))
      expression += (expression.empty() ? "\"" : " OR \"") + term + "\"";
    SqliteStatement* stmt = db.cached(
                                  "SELECT block_id FROM knowledge_document_blocks_fts WHERE "
                                  "knowledge_document_blocks_fts MATCH ?1 AND source_id = ?2 ORDER BY rank LIMIT 20")
                                .value();
    stmt->bind(1, expression).bind(2, "source-" + std::to_string(i % kSources));
    ++i;
    size_t rows = 0;
    while (stmt->step().value_or(false)) ++rows;
    stmt->reset();
    benchmark::DoNotOptimize(rows);
    times.add(std::chrono::steady_clock::now() - start);
  }
  times.report(s);
}
BENCHMARK(BM_PlainFts5Match)->Unit(benchmark::kMillisecond)->Iterations(50);

// Indexing a tracked folder: 3,600 generated files (notes of long lines,
// manual-like pages of short lines, English and Chinese mixed; about 110,000
// blocks) indexed by a full run from a new catalog, as registering the
// folder starts it, against a plain FTS5 insert of the same rows (read back
// from the catalog) into a bare FTS5 table through sqlite3, one transaction,
// measured alternately in the same run. The figures are the medians.
struct IndexingFixture {
  BenchFolder dir{"knowledge-indexing"};
  std::unique_ptr<AppState> state;
  uint64_t corpus_bytes = 0;
};

IndexingFixture& indexing_fixture() {
  static IndexingFixture out;
  static const bool ready = [] {
    const fs::path folder = out.dir.root / "tracked";
    out.corpus_bytes = BenchTextCorpus(59).write_folder(folder, 3600);
    out.state = tracked_folder_state(out.dir.root, folder, 3600);
    return true;
  }();
  (void)ready;
  return out;
}

struct MirrorRow {
  std::string block_id, source_id, title, text, normalized_text, relative_path;
};

std::vector<MirrorRow> indexed_rows(AppState& state) {
  std::vector<MirrorRow> rows;
  SqliteConnection db = open_knowledge_catalog(state).value();
  SqliteStatement* stmt = db.cached(
                                "SELECT block_id, source_id, COALESCE(title, ''), text, normalized_text, "
                                "relative_path FROM knowledge_document_blocks ORDER BY rowid")
                              .value();
  while (stmt->step().value_or(false))
    rows.push_back({stmt->text(0).value(), stmt->text(1).value(), stmt->text(2).value(), stmt->text(3).value(),
                    stmt->text(4).value(), stmt->text(5).value()});
  stmt->reset();
  return rows;
}

// The reference: the rows into a bare FTS5 table of a new file, one
// statement prepared once, one transaction.
double plain_fts5_insert_seconds(const fs::path& file, const std::vector<MirrorRow>& rows) {
  fs::remove(file);
  const auto start = std::chrono::steady_clock::now();
  SqliteConnection db = open_database_file(file).value();
  (void)db.exec(
      "PRAGMA journal_mode = WAL; CREATE VIRTUAL TABLE t USING fts5(block_id UNINDEXED, source_id UNINDEXED, "
      "title, text, normalized_text, relative_path, tokenize='unicode61'); BEGIN");
  SqliteStatement insert(db, "INSERT INTO t VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
  for (const MirrorRow& row : rows) {
    int column = 0;
    for (const std::string* text :
         {&row.block_id, &row.source_id, &row.title, &row.text, &row.normalized_text, &row.relative_path})
      insert.bind(++column, *text);
    (void)insert.run();
  }
  (void)db.exec("COMMIT");
  db = SqliteConnection();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

void BM_IndexTrackedFolder(benchmark::State& s) {
  IndexingFixture& f = indexing_fixture();
  const fs::path index_root = knowledge_index_root(*f.state).value();
  std::vector<double> ours, plain;
  size_t blocks = 0;
  for (auto _ : s) {
    std::error_code ec;
    fs::remove_all(index_root, ec);  // a new catalog: nothing parsed before
    const auto start = std::chrono::steady_clock::now();
    Status indexed = rebuild_knowledge_index(*f.state, true);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!indexed.ok()) return s.SkipWithError(indexed.error().c_str());
    s.SetIterationTime(seconds);
    ours.push_back(seconds);
    const std::vector<MirrorRow> rows = indexed_rows(*f.state);
    blocks = rows.size();
    plain.push_back(plain_fts5_insert_seconds(f.dir.root / "plain.sqlite", rows));
  }
  const double ours_s = median(ours), plain_s = median(plain);
  s.counters["blocks"] = static_cast<double>(blocks);
  s.counters["corpus_mb"] = static_cast<double>(f.corpus_bytes) / 1e6;
  s.counters["ours_blocks_per_s"] = static_cast<double>(blocks) / ours_s;
  s.counters["plain_fts5_blocks_per_s"] = static_cast<double>(blocks) / plain_s;
  s.counters["ratio"] = ours_s / plain_s;
}
BENCHMARK(BM_IndexTrackedFolder)->Unit(benchmark::kSecond)->Iterations(3)->UseManualTime();

}  // namespace
}  // namespace zarvo
