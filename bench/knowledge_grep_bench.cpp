// A block search as the knowledge tool makes it: "knowledge:grep" through the
// channel table (scope, the search, the evidence pack, the run's audit log,
// the answer) over a tracked folder of 5,800 generated files (about 180,000
// blocks, indexed by a full run), against a plain FTS5 MATCH of the same
// terms ORDER BY rank LIMIT 20 over a bare FTS5 table of the same rows, and
// the block search alone (`search_document_blocks`), each query timed by all
// three in turn, in an order that changes with every query. p50 and p90 of
// each, and their ratios to the plain FTS5 query, over the whole mixed set
// and over its rarest words alone; for those, also the LIKE supplement the
// search must run when the full-text lane fills less than its pool (timed
// alone, outside the three), the least the search adds to the plain query.
// Beside them, the channel's own steps after the search, each timed alone on
// the block search's hits: the evidence pack and the run's audit row (kept
// under a source of its own, so the channel's source keeps its own history).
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
#include "knowledge_index/block_supplement.h"
#include "knowledge_index/catalog_connection.h"
#include "knowledge_index/indexer_runs.h"
#include "knowledge_index/migration.h"
#include "knowledge_index/query_profile.h"
#include "knowledge_index/retrieval_logs.h"
#include "knowledge_index/schema.h"
#include "memory/memory_index.h"
#include "records/document_source_record.h"
#include "tools/knowledge_search/evidence_pack.h"
#include "tools/knowledge_search/knowledge_retrieval_plan.h"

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
    SqliteConnection db = open_knowledge_catalog(*l.state).value();
    l.blocks = query_count(db, "SELECT COUNT(*) FROM knowledge_document_blocks").value_or(0);
    // The same rows in a bare FTS5 table of a file of its own.
    const std::string plain = (l.dir.root / "plain.sqlite").string();
    (void)db.exec(("ATTACH DATABASE '" + plain + "' AS plain").c_str());
    (void)db.exec(
        "CREATE VIRTUAL TABLE plain.t USING fts5(block_id UNINDEXED, source_id UNINDEXED, title, text, "
        "normalized_text, relative_path, tokenize='unicode61');"
        "INSERT INTO plain.t SELECT block_id, source_id, title, text, normalized_text, relative_path FROM "
        "knowledge_document_blocks ORDER BY rowid; DETACH DATABASE plain;");
    return true;
  }();
  (void)ready;
  return l;
}

// The bench's 50 queries, drawn from the corpus's own words (the plain
// table's vocabulary): 15 of its commonest words, 15 of its rarest (in one
// block each), 10 of middling frequency and 10 two-word phrases of common
// and middling words. Latin words only: the plain table's tokenizer keeps a
// run of ideographs as one word, which no person types.
struct Query {
  std::string text;
  bool rare = false;
};

std::vector<Query> queries(SqliteConnection& plain) {
  (void)plain.exec("CREATE VIRTUAL TABLE IF NOT EXISTS temp.plain_terms USING fts5vocab(main, t, 'row')");
  auto words = [&](const char* sql) {
    std::vector<std::string> out;
    SqliteStatement stmt = prepare_statement(plain, sql).value();
    while (stmt.step().value_or(false)) out.push_back(stmt.text(0).value_or(""));
    return out;
  };
  // Words of letters only, at least four, as a person searches for them.
  const std::string latin = "term GLOB '[a-z][a-z][a-z][a-z]*' AND term NOT GLOB '*[^a-z]*'";
  const std::vector<std::string> common =
      words(("SELECT term FROM temp.plain_terms WHERE " + latin + " ORDER BY doc DESC, term LIMIT 15").c_str());
  std::vector<std::string> rare =
      words(("SELECT term FROM temp.plain_terms WHERE " + latin + " AND doc = 1 ORDER BY term").c_str());
  const std::vector<std::string> middling =
      words(("SELECT term FROM (SELECT term, doc FROM temp.plain_terms WHERE " + latin +
             " AND doc BETWEEN 50 AND 2000 ORDER BY doc DESC, term) LIMIT 10 OFFSET 5")
                .c_str());
  std::vector<Query> out;
  for (const std::string& word : common) out.push_back({word});
  // Spread over the rarest words' alphabet, the same for the same corpus.
  for (size_t i = 0; i < 15 && !rare.empty(); ++i) out.push_back({rare[i * rare.size() / 15], true});
  for (const std::string& word : middling) out.push_back({word});
  for (size_t i = 0; i < 10 && !common.empty() && !middling.empty(); ++i)
    out.push_back({common[(i * 3 + 4) % common.size()] + " " + middling[(i * 7 + 1) % middling.size()]});
  (void)plain.exec("DROP TABLE temp.plain_terms");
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
  SqliteConnection plain = open_catalog_file(l.dir.root / "plain.sqlite").value();
  const std::vector<Query> qs = queries(plain);
  std::vector<double> channel_ms, search_ms, plain_ms;
  std::vector<double> rare_channel_ms, rare_plain_ms, rare_like_ms;
  std::vector<double> evidence_ms, audit_ms;
  size_t i = 0;
  for (auto _ : s) {
    const Query& query = qs[i % qs.size()];
    auto run_channel = [&] {
      const auto start = Clock::now();
      auto answer =
          dispatch_ipc_channel(*l.state, "knowledge:grep", Json{{"sourceId", "tracked"}, {"query", query.text}});
      channel_ms.push_back(ms_since(start));
      if (query.rare) rare_channel_ms.push_back(channel_ms.back());
      if (!answer.ok()) s.SkipWithError(answer.error().c_str());
    };
    auto run_search = [&] {
      const auto start = Clock::now();
      BlockSearchRequest request;
      request.source_id = "tracked";
      request.query = query.text;
      request.limit = 20;
      auto catalog = ensure_and_open_knowledge_catalog(*l.state);
      if (!catalog.ok()) return s.SkipWithError(catalog.error().c_str());
      auto found = search_document_blocks(*l.state, *catalog, request);
      search_ms.push_back(ms_since(start));
      if (!found.ok()) return s.SkipWithError(found.error().c_str());
      // The steps the channel takes after the search, on its hits.
      const QueryCues cues = detect_query_cues(query.text);
      const auto pack_start = Clock::now();
      auto evidence = build_evidence_pack(*l.state, *catalog, *found, query.text, false, cues);
      evidence_ms.push_back(ms_since(pack_start));
      if (!evidence.ok()) return s.SkipWithError(evidence.error().c_str());
      const Json profile = build_query_profile(cues);
      const std::string mode = "indexed-blocks-lexical";
      RetrievalRunLog run{"tracked-audit", std::nullopt,
                          query.text,      mode,
                          profile,         build_retrieval_plan(profile, false, mode),
                          evidence->hits,  evidence->pack};
      const auto audit_start = Clock::now();
      auto logged = log_retrieval_run(*catalog, run);
      audit_ms.push_back(ms_since(audit_start));
      if (!logged.ok()) s.SkipWithError(logged.error().c_str());
    };
    auto run_plain = [&] {
      const auto start = Clock::now();
      std::string expression;
      for (const std::string& term : block_query_terms(normalize_search_text(query.text)))
        expression += (expression.empty() ? "\"" : " OR \"") + term + "\"";
      SqliteStatement* stmt = plain.cached("SELECT block_id FROM t WHERE t MATCH ?1 ORDER BY rank LIMIT 20").value();
      stmt->bind(1, expression);
      size_t rows = 0;
      while (stmt->step().value_or(false)) ++rows;
      stmt->reset();
      benchmark::DoNotOptimize(rows);
      plain_ms.push_back(ms_since(start));
      if (query.rare) rare_plain_ms.push_back(plain_ms.back());
    };
    // The least the search may do beyond the plain query for a word the
    // full-text lane finds in fewer blocks than its pool: the LIKE
    // supplement over the same terms, as the catalog serves it.
    auto run_like_lane = [&] {
      if (!query.rare) return;
      SqliteConnection db = open_knowledge_catalog(*l.state).value();
      const auto start = Clock::now();
      auto rows = supplement_block_candidates(db, "tracked", block_query_terms(normalize_search_text(query.text)), 480);
      rare_like_ms.push_back(ms_since(start));
      if (!rows.ok()) s.SkipWithError(rows.error().c_str());
    };
    run_like_lane();
    switch (i++ % 3) {
      case 0: run_channel(), run_search(), run_plain(); break;
      case 1: run_plain(), run_channel(), run_search(); break;
      default: run_search(), run_plain(), run_channel();
    }
  }
  s.counters["blocks"] = static_cast<double>(l.blocks);
  s.counters["queries"] = static_cast<double>(qs.size());
  s.counters["channel_p50_ms"] = percentile(channel_ms, 50);
  s.counters["channel_p90_ms"] = percentile(channel_ms, 90);
  s.counters["search_p50_ms"] = percentile(search_ms, 50);
  s.counters["plain_p50_ms"] = percentile(plain_ms, 50);
  s.counters["plain_p90_ms"] = percentile(plain_ms, 90);
  s.counters["p50_ratio"] = percentile(channel_ms, 50) / percentile(plain_ms, 50);
  s.counters["p90_ratio"] = percentile(channel_ms, 90) / percentile(plain_ms, 90);
  s.counters["search_p50_ratio"] = percentile(search_ms, 50) / percentile(plain_ms, 50);
  s.counters["evidence_p50_ms"] = percentile(evidence_ms, 50);
  s.counters["audit_p50_ms"] = percentile(audit_ms, 50);
  s.counters["audit_p90_ms"] = percentile(audit_ms, 90);
  s.counters["rare_channel_p50_ms"] = percentile(rare_channel_ms, 50);
  s.counters["rare_plain_p50_ms"] = percentile(rare_plain_ms, 50);
  s.counters["rare_p50_ratio"] = percentile(rare_channel_ms, 50) / percentile(rare_plain_ms, 50);
  s.counters["rare_like_lane_p50_ms"] = percentile(rare_like_ms, 50);
  s.counters["rare_floor_ratio"] =
      (percentile(rare_plain_ms, 50) + percentile(rare_like_ms, 50)) / percentile(rare_plain_ms, 50);
}
BENCHMARK(BM_KnowledgeGrepChannel)->Iterations(150)->Repetitions(3)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace zarvo
