// A block search as the knowledge tool makes it: "knowledge:grep" through the
// channel table (scope, the search, the evidence pack, the run's audit log,
// the answer) over a tracked folder of 5,800 generated files (about 180,000
// blocks, indexed by a full run), against a plain FTS5 MATCH of the same
// terms ORDER BY rank LIMIT 20 over a bare FTS5 table of the same rows, and
// the block search alone (`search_document_blocks`), each query timed by all
// three in turn, in an order that changes with every query. p50 and p90 of
// each, and their ratios to the plain FTS5 query.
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
#include "commands/dispatch.h"
#include "knowledge_index/block_search.h"
#include "knowledge_index/catalog_connection.h"
#include "knowledge_index/indexer_runs.h"
#include "knowledge_index/migration.h"
#include "knowledge_index/schema.h"
#include "memory/memory_index.h"
#include "records/document_source_record.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kFiles = 5800;

struct Library {
  BenchFolder dir{"knowledge-grep"};
  std::unique_ptr<AppState> state;
  int64_t blocks = 0;
};

Library& library() {
  static Library l;
  static const bool ready = [] {
    const fs::path folder = l.dir.root / "tracked";
    BenchTextCorpus(59).write_folder(folder, kFiles);
    l.state = tracked_folder_state(l.dir.root, folder, kFiles);
    Status indexed = rebuild_knowledge_index(*l.state, true);
    if (!indexed.ok()) std::fprintf(stderr, "indexing failed: %s\n", indexed.error().c_str());
    CatalogConnection db = open_knowledge_catalog(*l.state).value();
    l.blocks = query_count(db, "SELECT COUNT(*) FROM knowledge_document_blocks").value_or(0);
    // The same rows in a bare FTS5 table of a file of its own.
    const std::string plain = (l.dir.root / "plain.sqlite").string();
    (void)db.exec(("ATTACH DATABASE '" + plain + "' AS plain").c_str());
    (void)db.exec("CREATE VIRTUAL TABLE plain.t USING fts5(block_id UNINDEXED, source_id UNINDEXED, title, text, "
                  "normalized_text, relative_path, tokenize='unicode61');"
                  "INSERT INTO plain.t SELECT block_id, source_id, title, text, normalized_text, relative_path FROM "
                  "knowledge_document_blocks ORDER BY rowid; DETACH DATABASE plain;");
    return true;
  }();
  (void)ready;
  return l;
}

// Words of the corpus's vocabulary, two to a query, English and Chinese.
std::vector<std::string> queries() {
  static const char* const kWords[] = {"configuration", "network", "memory", "kernel", "certificate", "archive",
                                       "protocol", "thread", "buffer", "directory", "package", "server",
                                       "dependency", "release", "signal", "socket", "license", "module"};
  std::vector<std::string> out;
  for (size_t i = 0; i < 40; ++i) out.push_back(std::string(kWords[i % 18]) + " " + kWords[(i * 7 + 3) % 18]);
  return out;
}

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double percentile(std::vector<double> values, size_t per_cent) {
  std::sort(values.begin(), values.end());
  return values.empty() ? 0 : values[std::min(values.size() - 1, values.size() * per_cent / 100)];
}

void BM_KnowledgeGrepChannel(benchmark::State& s) {
  Library& l = library();
  CatalogConnection plain = open_catalog_file(l.dir.root / "plain.sqlite").value();
  const std::vector<std::string> qs = queries();
  std::vector<double> channel_ms, search_ms, plain_ms;
  size_t i = 0;
  for (auto _ : s) {
    const std::string& query = qs[i % qs.size()];
    auto run_channel = [&] {
      const auto start = Clock::now();
      auto answer = dispatch_ipc_channel(*l.state, "knowledge:grep", Json{{"sourceId", "tracked"}, {"query", query}});
      channel_ms.push_back(ms_since(start));
      if (!answer.ok()) s.SkipWithError(answer.error().c_str());
    };
    auto run_search = [&] {
      const auto start = Clock::now();
      BlockSearchRequest request;
      request.source_id = "tracked";
      request.query = query;
      request.limit = 20;
      auto found = search_document_blocks(*l.state, request);
      search_ms.push_back(ms_since(start));
      if (!found.ok()) s.SkipWithError(found.error().c_str());
    };
    auto run_plain = [&] {
      const auto start = Clock::now();
      std::string expression;
      for (const std::string& term : block_query_terms(normalize_search_text(query)))
        expression += (expression.empty() ? "\"" : " OR \"") + term + "\"";
      CatalogStatement* stmt =
          plain.cached("SELECT block_id FROM t WHERE t MATCH ?1 ORDER BY rank LIMIT 20").value();
      stmt->bind(1, expression);
      size_t rows = 0;
      while (stmt->step().value_or(false)) ++rows;
      stmt->reset();
      benchmark::DoNotOptimize(rows);
      plain_ms.push_back(ms_since(start));
    };
    switch (i++ % 3) {
      case 0: run_channel(), run_search(), run_plain(); break;
      case 1: run_plain(), run_channel(), run_search(); break;
      default: run_search(), run_plain(), run_channel();
    }
  }
  s.counters["blocks"] = static_cast<double>(l.blocks);
  s.counters["channel_p50_ms"] = percentile(channel_ms, 50);
  s.counters["channel_p90_ms"] = percentile(channel_ms, 90);
  s.counters["search_p50_ms"] = percentile(search_ms, 50);
  s.counters["plain_p50_ms"] = percentile(plain_ms, 50);
  s.counters["plain_p90_ms"] = percentile(plain_ms, 90);
  s.counters["p50_ratio"] = percentile(channel_ms, 50) / percentile(plain_ms, 50);
  s.counters["p90_ratio"] = percentile(channel_ms, 90) / percentile(plain_ms, 90);
  s.counters["search_p50_ratio"] = percentile(search_ms, 50) / percentile(plain_ms, 50);
}
BENCHMARK(BM_KnowledgeGrepChannel)->Iterations(120)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zarvo
