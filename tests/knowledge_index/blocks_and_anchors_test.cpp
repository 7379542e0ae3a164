// Document blocks on a real catalog: the writers keep the mirror and the
// block search index in step, rows read strictly, anchors and retrieval logs.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <tuple>

#include "knowledge_index/block_search_index.h"
#include "knowledge_index/citation_anchors.h"
#include "knowledge_index/document_block_rows.h"
#include "knowledge_index/document_block_writers.h"
#include "knowledge_index/retrieval_logs.h"
#include "knowledge_index/schema.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

DocumentBlockRecord block(std::string id, std::string document, std::string source, std::string text) {
  DocumentBlockRecord b;
  b.block_id = std::move(id);
  b.document_id = std::move(document);
  b.source_id = std::move(source);
  b.root_path = "/r";
  b.absolute_path = "/r/" + b.document_id + ".md";
  b.relative_path = b.document_id + ".md";
  b.normalized_text = normalize_search_text(text);
  b.text = std::move(text);
  b.updated_at = "7";
  return b;
}

class BlocksTest : public ::testing::Test {
 protected:
  void SetUp() override { state = testing::make_test_app_state(env, Json::object()); }
  int64_t count(const std::string& sql) {
    SqliteConnection db = open_knowledge_catalog(*state).value();
    return query_count(db, sql.c_str()).value();
  }
  std::vector<std::string> found(const std::string& source, const std::string& query) {
    std::vector<std::string> ids;
    auto hits = search_block_index(*state, source, query, 10);
    EXPECT_TRUE(hits.ok()) << hits.error();
    if (hits.ok())
      for (const auto& hit : *hits) ids.push_back(hit.block_id);
    return ids;
  }
  // Older runs of source "s", written directly: "old-1" to "old-<n>",
  // created at 1 to n, each with a hit.
  void add_old_runs(int n) {
    SqliteConnection db = open_knowledge_catalog(*state).value();
    ASSERT_TRUE(
        db.exec(("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + std::to_string(n) +
                 ") INSERT INTO knowledge_retrieval_runs SELECT 'old-' || i, 's', NULL, 'q', 'm', '{}', "
                 "'{}', '{}', 1, CAST(i AS TEXT) FROM n;"
                 "INSERT INTO knowledge_retrieval_hits (run_id, rank, created_at) "
                 "SELECT run_id, 1, created_at FROM knowledge_retrieval_runs WHERE run_id LIKE 'old-%'")
                    .c_str())
            .ok());
  }
  testing::TempEnv env;
  std::unique_ptr<AppState> state;
};

TEST_F(BlocksTest, WritersKeepTheMirrorAndTheSearchIndexInStep) {
  EXPECT_TRUE(found("s1", "anything").empty());  // no index yet: empty, no error
  ASSERT_TRUE(replace_all_document_blocks(*state, {block("d1#0", "d1", "s1", "劳动合同 breach of contract"),
                                                   block("d1#1", "d1", "s1", "other words"),
                                                   block("d2#0", "d2", "s2", "contract law")})
                  .ok());
  EXPECT_EQ(count("SELECT COUNT(*) FROM knowledge_document_blocks_fts"), 3);
  EXPECT_EQ(found("s1", "Contract!"), (std::vector<std::string>{"d1#0"}));
  EXPECT_EQ(found("s1", "劳动合同"), (std::vector<std::string>{"d1#0"}));
  EXPECT_EQ(found("s1", "\"unbalanced OR ("), std::vector<std::string>{});  // bound, never parsed as syntax
  EXPECT_EQ(found("s2", "contract"), (std::vector<std::string>{"d2#0"}));

  ASSERT_TRUE(replace_document_blocks(*state, {block("d1#0", "d1", "s1", "fresh text")}, true).ok());
  EXPECT_EQ(count("SELECT COUNT(*) FROM knowledge_document_blocks WHERE document_id = 'd1'"), 1);
  EXPECT_EQ(found("s1", "contract"), std::vector<std::string>{});
  EXPECT_EQ(found("s1", "fresh"), (std::vector<std::string>{"d1#0"}));

  ASSERT_TRUE(replace_source_blocks(*state, "s2", {}).ok());
  EXPECT_EQ(found("s2", "contract"), std::vector<std::string>{});
  EXPECT_EQ(count("SELECT COUNT(*) FROM knowledge_document_blocks_fts"), 1);

  // A duplicate id rolls the whole replace back.
  EXPECT_FALSE(replace_all_document_blocks(*state, {block("x", "d9", "s9", "a"), block("x", "d9", "s9", "b")}).ok());
  EXPECT_EQ(count_source_blocks(*state, "s1").value(), 1);
  ASSERT_TRUE(delete_source_blocks(*state, "s1").ok());
  EXPECT_EQ(count_source_blocks(*state, "s1").value(), 0);
  EXPECT_EQ(found("s1", "fresh"), std::vector<std::string>{});
  EXPECT_TRUE(delete_document_blocks(*state, {}).ok());
}

// The index's hits are the engine's best max(8 × limit, 20) rows in its
// order, kept when of the source, at most `limit`: read row by row here.
TEST_F(BlocksTest, SearchIndexHitsAreTheBestRowsOfTheSource) {
  std::vector<DocumentBlockRecord> blocks;
  for (int i = 0; i < 120; ++i) {
    std::string text = "filler words " + std::to_string(i);
    for (int k = 0; k < i % 7; ++k) text += " lease";
    if (i % 5 == 0) text += " tenant";
    blocks.push_back(block("d" + std::to_string(i) + "#0", "d" + std::to_string(i), i % 3 ? "s1" : "s2", text));
  }
  ASSERT_TRUE(replace_all_document_blocks(*state, blocks).ok());
  const fs::path file = knowledge_index_root(*state).value() / kBlockSearchFolderName / kBlockSearchFileName;
  for (const auto& [source, query, limit] : std::vector<std::tuple<std::string, std::string, size_t>>{
           {"s1", "lease", 3}, {"s2", "lease", 3}, {"s1", "lease tenant", 5}, {"s2", "tenant", 50}, {"s1", "none", 4}}) {
    std::vector<std::pair<std::string, float>> expected;
    {
      SqliteConnection db = open_catalog_file(file).value();
      auto best =
          prepare_statement(db, "SELECT rowid, rank FROM blocks WHERE blocks MATCH ?1 ORDER BY rank LIMIT ?2").value();
      best.bind(1, block_search_match_expression(query)).bind(2, static_cast<int64_t>(std::max<size_t>(limit * 8, 20)));
      auto ids = prepare_statement(db, "SELECT block_id, source_id FROM block_ids WHERE id = ?1").value();
      while (best.step().value() && expected.size() < limit) {
        ids.reset();
        ids.bind(1, best.integer(0).value());
        if (ids.step().value() && ids.text(1).value() == source)
          expected.emplace_back(ids.text(0).value(), static_cast<float>(-best.real(1).value()));
      }
    }
    auto hits = search_block_index(*state, source, query, limit);
    ASSERT_TRUE(hits.ok()) << hits.error();
    std::vector<std::pair<std::string, float>> got;
    for (const BlockSearchHit& hit : *hits) got.emplace_back(hit.block_id, hit.score);
    EXPECT_EQ(got, expected) << source << " " << query;
  }
}

TEST_F(BlocksTest, RowsReadStrictlyAndScoresMapTheRank) {
  DocumentBlockRecord b = block("d#0", "d", "s", "text");
  b.ocr_confidence = 0.5;
  b.page = 3;
  b.is_superseded = true;
  ASSERT_TRUE(replace_all_document_blocks(*state, {b}).ok());
  auto read = get_document_block(*state, "d#0");
  ASSERT_TRUE(read.ok() && read->has_value());
  EXPECT_EQ((*read)->page, 3);
  EXPECT_EQ((*read)->ocr_confidence, 0.5);
  EXPECT_TRUE((*read)->is_superseded);
  EXPECT_EQ(get_document_block(*state, "").value(), std::nullopt);
  {
    SqliteConnection db = open_knowledge_catalog(*state).value();
    ASSERT_TRUE(db.exec("UPDATE knowledge_document_blocks SET ocr_confidence = 1, is_superseded = 2").ok());
  }
  EXPECT_EQ(get_document_block(*state, "d#0").value()->ocr_confidence, 1.0);
  {
    SqliteConnection db = open_knowledge_catalog(*state).value();
    ASSERT_TRUE(db.exec("UPDATE knowledge_document_blocks SET page = 2.5").ok());
  }
  auto fraction = get_document_block(*state, "d#0");
  ASSERT_FALSE(fraction.ok());
  EXPECT_NE(fraction.error().find("page"), std::string::npos) << fraction.error();
  struct Case {
    double rank, score;
  } cases[] = {{-0.000002, 2}, {-0.5, 12}, {0, 6}, {1, 3}, {2, 2}, {NAN, 0}, {INFINITY, 0}};
  for (const Case& c : cases) EXPECT_NEAR(bm25_score_of_rank(c.rank), c.score, 1e-9) << c.rank;
}

TEST(CitationAnchors, SpansLinesAndIds) {
  struct Case {
    std::string text;
    std::vector<std::string> ids;
    std::vector<std::string> quotes;
    std::vector<int64_t> lines;  // start, end per anchor
  } cases[] = {
      {"Hello. World.", {"b@0-6-0", "b@6-13-1"}, {"Hello.", "World."}, {1, 1, 1, 1}},
      {"第一条。第二条", {"b@0-4-0", "b@4-7-1"}, {"第一条。", "第二条"}, {1, 1, 1, 1}},
      {std::string(600, 'a'), {"b@0-280-0", "b@280-560-1", "b@560-600-2"}, {}, {1, 1, 1, 1, 1, 1}},
      {"a\nb", {"b@0-2-0", "b@2-3-1"}, {"a", "b"}, {1, 1, 2, 2}},
      {"  \n\n  x", {"b@4-7-0"}, {"x"}, {3, 3}},
      {" \t ", {}, {}, {}},
  };
  for (const Case& c : cases) {
    DocumentBlockRecord b;
    b.block_id = "b";
    b.text = c.text;
    auto anchors = build_citation_anchors({b});
    std::vector<std::string> ids, quotes;
    std::vector<int64_t> lines;
    for (const auto& a : anchors) {
      ids.push_back(a.anchor_id);
      quotes.push_back(a.quote_text);
      lines.push_back(a.line_start);
      lines.push_back(a.line_end);
    }
    EXPECT_EQ(ids, c.ids) << c.text;
    if (!c.quotes.empty()) {
      EXPECT_EQ(quotes, c.quotes) << c.text;
    }
    EXPECT_EQ(lines, c.lines) << c.text;
  }
  // A block further down its file: the anchors give the file's lines.
  DocumentBlockRecord later;
  later.block_id = "b";
  later.line_start = 3;
  later.line_end = 13;
  later.text = "首句。\n第二行的句子。";
  std::vector<int64_t> later_lines;
  for (const auto& a : build_citation_anchors({later})) {
    later_lines.push_back(a.line_start);
    later_lines.push_back(a.line_end);
  }
  EXPECT_EQ(later_lines, (std::vector<int64_t>{3, 3, 4, 4}));
  DocumentBlockRecord b;
  b.block_id = "b";
  b.text = "Mixed  CASE\twords";
  EXPECT_EQ(build_citation_anchors({b})[0].normalized_quote_text, "mixed case words");
}

TEST_F(BlocksTest, AnchorWritersAndRetrievalLogs) {
  auto anchors = build_citation_anchors({block("d1#0", "d1", "s1", "One. Two."), block("d2#0", "d2", "s2", "Three.")});
  ASSERT_TRUE(write_citation_anchors(*state, anchors).ok());
  EXPECT_EQ(count("SELECT COUNT(*) FROM knowledge_citation_anchors"), 3);
  EXPECT_FALSE(write_citation_anchors(*state, {anchors[0], anchors[0]}).ok());  // rolled back
  EXPECT_EQ(count("SELECT COUNT(*) FROM knowledge_citation_anchors"), 3);
  ASSERT_TRUE(replace_document_citation_anchors(*state, {}).ok());
  ASSERT_TRUE(delete_source_citation_anchors(*state, "s1").ok());
  EXPECT_EQ(count("SELECT COUNT(*) FROM knowledge_citation_anchors"), 1);

  RetrievalRunLog run;
  run.source_id = "s1";
  run.query = "q";
  run.search_mode = "indexed-blocks-lexical";
  run.hits = {Json{{"blockId", 5}, {"page", 3.0}, {"anchorIds", "x"}, {"visualSummary", "v"}},
              Json{{"page", -1}, {"ranking", Json::array({1})}}, Json("not an object")};
  auto first = log_retrieval_run(*state, run);
  auto second = log_retrieval_run(*state, run);
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_NE(*first, *second);
  EXPECT_EQ(first->rfind("retrieval-", 0), 0u);
  SqliteConnection db = open_knowledge_catalog(*state).value();
  auto rows = prepare_statement(db,
                                "SELECT IFNULL(block_id, 'null'), IFNULL(CAST(page AS TEXT), 'null'), anchor_ids_json, "
                                "ranking_json FROM knowledge_retrieval_hits WHERE run_id = ?1 ORDER BY rank")
                  .value();
  rows.bind(1, *first);
  std::vector<std::string> seen;
  while (rows.step().value())
    seen.push_back(rows.text(0).value() + "|" + rows.text(1).value() + "|" + rows.text(2).value() + "|" +
                   rows.text(3).value());
  EXPECT_EQ(seen, (std::vector<std::string>{"null|null|\"x\"|{\"visualSummary\":\"v\"}", "null|-1|[]|[1]",
                                            "null|null|[]|{}"}));
  ASSERT_TRUE(delete_source_retrieval_logs(*state, "s1").ok());
  EXPECT_EQ(count("SELECT COUNT(*) FROM knowledge_retrieval_hits"), 0);
}

TEST_F(BlocksTest, ASourceKeepsItsNewestRetrievalRuns) {
  RetrievalRunLog run;
  run.source_id = "s";
  run.hits = {Json::object()};
  ASSERT_TRUE(log_retrieval_run(*state, run).ok());
  add_old_runs(2002);
  ASSERT_TRUE(log_retrieval_run(*state, run).ok());
  run.source_id = "other";
  ASSERT_TRUE(log_retrieval_run(*state, run).ok());
  // Past its share the source keeps its newest runs less those dropped together.
  const int64_t kept = kRetrievalRunsKeptPerSource - kRetrievalRunsDroppedTogether;
  EXPECT_EQ(count("SELECT COUNT(*) FROM knowledge_retrieval_runs WHERE source_id = 's'"), kept);
  EXPECT_EQ(count("SELECT COUNT(*) FROM knowledge_retrieval_runs WHERE source_id = 's' AND run_id LIKE 'old-%' AND "
                  "CAST(created_at AS INTEGER) <= 2002 - (" +
                  std::to_string(kept) + " - 2)"),
            0);
  EXPECT_EQ(count("SELECT COUNT(*) FROM knowledge_retrieval_hits"), kept + 1);
}

// At its share exactly a source drops nothing; one run more drops its oldest
// down to the share less those dropped together.
TEST_F(BlocksTest, ASourceAtItsShareOfRetrievalRunsDropsOnlyPastIt) {
  ASSERT_TRUE(ensure_knowledge_catalog(*state).ok());
  add_old_runs(1999);
  RetrievalRunLog run;
  run.source_id = "s";
  run.hits = {Json::object()};
  const char* runs = "SELECT COUNT(*) FROM knowledge_retrieval_runs WHERE source_id = 's'";
  const char* oldest = "SELECT COUNT(*) FROM knowledge_retrieval_runs WHERE run_id = 'old-1'";
  ASSERT_TRUE(log_retrieval_run(*state, run).ok());
  EXPECT_EQ(count(runs), kRetrievalRunsKeptPerSource);
  EXPECT_EQ(count(oldest), 1);
  ASSERT_TRUE(log_retrieval_run(*state, run).ok());
  const int64_t kept = kRetrievalRunsKeptPerSource - kRetrievalRunsDroppedTogether;
  EXPECT_EQ(count(runs), kept);
  EXPECT_EQ(count(oldest), 0);
  // The oldest runs go, the newest stay: old-1 .. old-201 of the 1,999.
  EXPECT_EQ(count("SELECT MIN(CAST(created_at AS INTEGER)) FROM knowledge_retrieval_runs WHERE source_id = 's'"),
            1999 - (kept - 2) + 1);
  EXPECT_EQ(count("SELECT COUNT(*) FROM knowledge_retrieval_hits"), kept);
}

// Searches past a source's share: the log never holds more than the share,
// keeps the newest runs, and drops its oldest together rather than one at
// each search (which sorted every run of the source at every search).
TEST_F(BlocksTest, ARetrievalLogPastItsShareStaysWithinItAndDropsItsOldestTogether) {
  ASSERT_TRUE(ensure_knowledge_catalog(*state).ok());
  add_old_runs(2000);
  RetrievalRunLog run;
  run.source_id = "s";
  run.hits = {Json::object()};
  const std::string runs = "SELECT COUNT(*) FROM knowledge_retrieval_runs WHERE source_id = 's'";
  const std::string oldest =
      "SELECT MIN(CAST(substr(run_id, 5) AS INTEGER)) FROM knowledge_retrieval_runs WHERE "
      "run_id LIKE 'old-%'";
  const int64_t searches = kRetrievalRunsKeptPerSource / 4;
  int64_t drops = 0, last_oldest = 1;
  std::vector<std::string> logged;
  for (int64_t i = 0; i < searches; ++i) {
    auto id = log_retrieval_run(*state, run);
    ASSERT_TRUE(id.ok()) << id.error();
    logged.push_back(*id);
    const int64_t held = count(runs);
    ASSERT_LE(held, kRetrievalRunsKeptPerSource) << "after search " << i;
    EXPECT_EQ(count("SELECT COUNT(*) FROM knowledge_retrieval_hits"), held) << "after search " << i;
    const int64_t now_oldest = count(oldest);
    if (now_oldest != last_oldest) ++drops;
    last_oldest = now_oldest;
  }
  // The runs dropped are the oldest, in their order; every run logged here
  // is still held.
  const int64_t held = count(runs);
  EXPECT_EQ(count(oldest), 2000 + searches - held + 1);
  for (const std::string& id : logged)
    EXPECT_EQ(count("SELECT COUNT(*) FROM knowledge_retrieval_runs WHERE run_id = '" + id + "'"), 1) << id;
  EXPECT_GE(drops, 1);
  EXPECT_LE(drops, searches / 50) << "the log dropped runs at " << drops << " of " << searches << " searches";
}

}  // namespace
}  // namespace zarvo
