// The supplement lane's trigram index against the scan of the source's
// blocks it replaces: the same rows in the same order over a table of terms
// (Latin and Chinese, rare and common, whole words and pieces of one, two and
// more characters, capitals, LIKE wildcards), at several limits, after the
// blocks change, and on a catalog made before the index existed. And the
// full-text lane's best-first read against the join it replaces, ties,
// mirror rows of deleted blocks and a mirror of another form included.
#include <gtest/gtest.h>

#include <map>

#include "knowledge_index/block_supplement.h"
#include "knowledge_index/document_block_writers.h"
#include "knowledge_index/schema.h"
#include "support/block_library.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

DocumentBlockRecord block(int n, std::string source, std::string path, std::string text) {
  return testing::library_block(n, std::move(source), std::move(path), std::move(text));
}

// Every column of the blocks varies (the texts, ids and paths as the
// library has them), so that each one a lane reads or leaves out shows.
std::vector<DocumentBlockRecord> library() {
  std::vector<DocumentBlockRecord> blocks = testing::mixed_block_library(3);
  for (size_t i = 0; i < blocks.size(); ++i) {
    DocumentBlockRecord& b = blocks[i];
    const std::string n = std::to_string(i);
    b.source_name = "Library " + n;
    if (i % 2 == 0) b.file_extension = ".md";
    if (i % 4 != 3) b.language = i % 2 ? "en" : "zh";
    if (i % 7 == 0) b.content_origin = "ocr", b.ocr_confidence = 0.5 + static_cast<double>(i % 5) * 0.1;
    if (i % 11 == 0) b.visual_unit_id = "unit-" + n;
    if (i % 10 == 0) b.source_document_id = "doc-" + n;
    if (i % 6 == 0) b.evidence_refs_json = "[\"ref-" + n + "\"]";
    if (i % 8 == 0) b.jurisdiction = "CN";
    if (i % 8 == 4) b.authority = "court " + n;
    if (i % 6 == 1) b.authority_level = static_cast<int64_t>(i % 9);
    if (i % 9 == 0) b.effective_date = "2001-02-03";
    if (i % 13 == 0) b.expiry_date = "2002-01-01";
    if (i % 5 == 2) b.document_type = "law";
    b.is_superseded = i % 19 == 0;
    if (i % 3 == 0) b.page = static_cast<int64_t>(i % 17);
    b.block_type = i % 2 ? "plain-text" : "markdown";
    if (i % 4 == 1) b.section_path_json = "[\"Part " + n + "\"]";
    b.line_start = static_cast<int64_t>(i % 40) + 1;
    b.line_end = b.line_start + static_cast<int64_t>(i % 3);
    b.semantic_vector_json = "[" + std::to_string(i % 5) + ",1]";
  }
  return blocks;
}

std::vector<std::string> ids_of(const std::vector<DocumentBlockCandidate>& rows) {
  std::vector<std::string> ids;
  for (const DocumentBlockCandidate& row : rows) ids.push_back(row.block_id);
  return ids;
}

std::vector<std::string> ranked(const std::vector<DocumentBlockCandidate>& rows);
std::vector<std::string> every_field(const std::vector<DocumentBlockCandidate>& rows);
std::vector<DocumentBlockCandidate> as_ranking_reads(std::vector<DocumentBlockCandidate> rows);

const std::vector<std::vector<std::string>> kTermLists = {
    {"contract"},
    {"contract", "breach"},
    {"con"},
    {"co"},
    {"c"},
    {"qzxv"},
    {"nothingatall"},
    {"合同"},
    {"合同法", "合同", "同法"},
    {"违约", "违约责任"},
    {"保密期限"},
    {"终止"},
    {"同法"},
    {"合"},
    {"notes"},
    {"docs/law"},
    {"guide"},
    {"指南"},
    {"ab"},
    {"a_b"},
    {"100%"},
    {"école"},
    {"ÉCOLE"},
    {"straße"},
    {"Contract"},
    {"CONTRACT", "合同"},
    {"e"},
    {"d."},
    {"\"quoted\""},
    {"-"},
    {"the", "of", "合同"},
    {"ends with"},
    {"xt"},
};

void expect_same_rows(SqliteConnection& db, const std::string& source) {
  for (const std::vector<std::string>& terms : kTermLists)
    for (int64_t limit : {1, 3, 480}) {
      auto indexed = supplement_block_candidates(db, source, terms, limit);
      auto scanned = scan_supplement_block_candidates(db, source, terms, limit);
      ASSERT_TRUE(indexed.ok()) << indexed.error();
      ASSERT_TRUE(scanned.ok()) << scanned.error();
      EXPECT_EQ(ids_of(*indexed), ids_of(*scanned))
          << terms.front() << " (" << terms.size() << " terms), limit " << limit;
      // The ranking's form: the same rows, each with what the ranking reads.
      auto lean = supplement_block_candidates(db, source, terms, limit, BlockColumns::ranking);
      ASSERT_TRUE(lean.ok()) << lean.error();
      EXPECT_EQ(every_field(*lean), every_field(as_ranking_reads(*indexed)))
          << terms.front() << " (" << terms.size() << " terms), limit " << limit;
    }
}

// With blocks read before, the rows of the scan without theirs, in its order
// and within its limit (a block left out still takes its place), in both
// forms: for a set naming no row, every other row, the first row alone and
// every row of the scan's answer.
void expect_rows_left_out(SqliteConnection& db, const std::string& source,
                          const std::vector<std::vector<std::string>>& terms_list, const std::vector<int64_t>& limits) {
  for (const std::vector<std::string>& terms : terms_list)
    for (int64_t limit : limits) {
      auto scanned = scan_supplement_block_candidates(db, source, terms, limit);
      ASSERT_TRUE(scanned.ok()) << scanned.error();
      std::vector<std::string> ids = ids_of(*scanned);
      std::vector<std::vector<std::string>> sets = {{"no-such-block"}, {}, {}, ids};
      for (size_t i = 0; i < ids.size(); ++i) {
        if (i % 2 == 0) sets[1].push_back(ids[i]);
        if (i == 0) sets[2].push_back(ids[i]);
      }
      for (const std::vector<std::string>& set : sets) {
        BlocksReadBefore read(set.begin(), set.end());
        std::vector<DocumentBlockCandidate> expected;
        for (const DocumentBlockCandidate& row : *scanned)
          if (!read.count(row.block_id)) expected.push_back(row);
        const std::string what = terms.front() + " (" + std::to_string(terms.size()) + " terms), limit " +
                                 std::to_string(limit) + ", " + std::to_string(set.size()) + " read before";
        auto whole = supplement_block_candidates(db, source, terms, limit, BlockColumns::whole, &read);
        ASSERT_TRUE(whole.ok()) << whole.error();
        EXPECT_EQ(every_field(*whole), every_field(expected)) << what;
        auto lean = supplement_block_candidates(db, source, terms, limit, BlockColumns::ranking, &read);
        ASSERT_TRUE(lean.ok()) << lean.error();
        EXPECT_EQ(every_field(*lean), every_field(as_ranking_reads(expected))) << what;
      }
    }
}

class BlockSupplement : public ::testing::Test {
 protected:
  void SetUp() override { state = testing::make_test_app_state(env, Json::object()); }
  // Runs `sql` on the catalog, as another version of the program would have.
  void change_catalog(const char* sql) {
    auto db = ensure_and_open_knowledge_catalog(*state);
    ASSERT_TRUE(db.ok()) << db.error();
    ASSERT_TRUE(db->exec(sql).ok());
  }
  testing::TempEnv env;
  std::unique_ptr<AppState> state;
};

TEST_F(BlockSupplement, TheIndexFindsTheRowsOfTheScan) {
  ASSERT_TRUE(replace_all_document_blocks(*state, library()).ok());
  auto db = ensure_and_open_knowledge_catalog(*state);
  ASSERT_TRUE(db.ok()) << db.error();
  // The table of terms is not trivially empty: most find rows.
  size_t finding = 0;
  for (const auto& terms : kTermLists)
    finding += !scan_supplement_block_candidates(*db, "src", terms, 480).value().empty();
  EXPECT_GE(finding, 20u);
  expect_same_rows(*db, "src");
  expect_same_rows(*db, "other");
  expect_same_rows(*db, "missing");
  expect_rows_left_out(*db, "src", kTermLists, {1, 3, 480});
}

// A library large enough that common terms hit more blocks than the lane
// reads directly at the search's own pool (480): the walk over the path
// index with the hits as a test, against the scan, at small and full limits.
TEST_F(BlockSupplement, ManyHitsAtTheFullPoolKeepTheRowsOfTheScan) {
  ASSERT_TRUE(replace_all_document_blocks(*state, testing::mixed_block_library(150)).ok());
  auto db = ensure_and_open_knowledge_catalog(*state);
  ASSERT_TRUE(db.ok()) << db.error();
  // Every path holds "docs": more hits than four times the pool.
  EXPECT_GT(query_count(*db, "SELECT COUNT(*) FROM knowledge_document_blocks WHERE lower(relative_path) LIKE '%doc%'")
                .value(),
            4 * 480);
  const std::vector<std::vector<std::string>> terms_list = {{"doc"}, {"docs", "合同"}, {"c"},    {"the", "contract"},
                                                            {"law"}, {"合同"},         {"qzxv"}, {"notes", "终止"}};
  for (const auto& terms : terms_list)
    for (int64_t limit : {1, 20, 480, 5000}) {
      auto indexed = supplement_block_candidates(*db, "src", terms, limit);
      auto scanned = scan_supplement_block_candidates(*db, "src", terms, limit);
      ASSERT_TRUE(indexed.ok()) << indexed.error();
      ASSERT_TRUE(scanned.ok()) << scanned.error();
      EXPECT_EQ(ids_of(*indexed), ids_of(*scanned)) << terms.front() << ", limit " << limit;
    }
  EXPECT_EQ(supplement_block_candidates(*db, "src", {"doc"}, 480).value().size(), 480u);
  expect_rows_left_out(*db, "src", terms_list, {20, 480});
}

// Hits dense in the rows first written but met last in the path index's
// order, and hits dense in both: the walk over the path index (tried when
// the hits are dense, given up when it meets too few of them) and the hit
// set keep the rows of the scan.
TEST_F(BlockSupplement, DenseHitsKeepTheRowsOfTheScanWhereverTheyLie) {
  std::vector<DocumentBlockRecord> blocks;
  for (int n = 0; n < 3000; ++n) {
    const bool late = n < 2000;
    blocks.push_back(block(n, n % 10 == 9 ? "other" : "src",
                           (late ? "z/late-" : "a/early-") + std::to_string(n % 40) + ".md",
                           late ? "zeta common words " + std::to_string(n) : "common words only " + std::to_string(n)));
  }
  ASSERT_TRUE(replace_all_document_blocks(*state, blocks).ok());
  auto db = ensure_and_open_knowledge_catalog(*state);
  ASSERT_TRUE(db.ok()) << db.error();
  const std::vector<std::vector<std::string>> terms_list = {{"zeta"},         {"eta"},          {"common"}, {"mmo"},
                                                            {"zeta", "only"}, {"words", "zet"}, {"z/l"},    {"early"}};
  for (const auto& terms : terms_list)
    for (const char* source : {"src", "other"})
      for (int64_t limit : {1, 3, 20, 100, 480}) {
        auto indexed = supplement_block_candidates(*db, source, terms, limit);
        auto scanned = scan_supplement_block_candidates(*db, source, terms, limit);
        ASSERT_TRUE(indexed.ok()) << indexed.error();
        ASSERT_TRUE(scanned.ok()) << scanned.error();
        EXPECT_EQ(ranked(*indexed), ranked(*scanned)) << terms.front() << " in " << source << ", limit " << limit;
      }
  expect_rows_left_out(*db, "src", terms_list, {3, 480});
}

TEST_F(BlockSupplement, TheIndexFollowsEveryBlockWrite) {
  std::vector<DocumentBlockRecord> blocks = library();
  ASSERT_TRUE(replace_all_document_blocks(*state, blocks).ok());
  // One source replaced, documents replaced and deleted, a row updated in place.
  std::vector<DocumentBlockRecord> fewer(blocks.begin() + 10, blocks.end());
  std::vector<DocumentBlockRecord> of_src;
  for (const auto& b : fewer)
    if (b.source_id == "src") of_src.push_back(b);
  ASSERT_TRUE(replace_source_blocks(*state, "src", of_src).ok());
  std::vector<DocumentBlockRecord> changed = {block(3, "src", "docs/law-3.md", "合同 replaced text 违约责任 qzxv")};
  ASSERT_TRUE(replace_document_blocks(*state, changed, false).ok());
  ASSERT_TRUE(delete_document_blocks(*state, {fewer[2].document_id}).ok());
  auto db = ensure_and_open_knowledge_catalog(*state);
  ASSERT_TRUE(db.ok());
  ASSERT_TRUE(db->exec("UPDATE knowledge_document_blocks SET normalized_text = 'now about breach and 终止', "
                       "title = 'Renamed' WHERE rowid IN (SELECT rowid FROM knowledge_document_blocks LIMIT 4)")
                  .ok());
  expect_same_rows(*db, "src");
  expect_same_rows(*db, "other");
  ASSERT_TRUE(delete_source_blocks(*state, "src").ok());
  expect_same_rows(*db, "src");
  ASSERT_TRUE(replace_all_document_blocks(*state, {}).ok());
  EXPECT_EQ(query_count(*db, "SELECT COUNT(*) FROM knowledge_document_blocks_trigram_terms").value(), 0);
}

// Blocks longer than the table holds (long lines), among the library's,
// written, changed and removed: the table holds none of their text, and the
// lane still finds the rows of the scan, also when the long blocks alone
// outnumber the hits read directly.
TEST_F(BlockSupplement, LongBlocksLeftOutOfTheIndexKeepTheRowsOfTheScan) {
  auto long_text = [](int n, const std::string& words) {
    std::string text;
    while (text.size() <= 4 * static_cast<size_t>(kTrigramIndexedChars))  // more characters than that in any script
      text += words + " wide" + std::to_string(n) + "line ";
    return text;
  };
  std::vector<DocumentBlockRecord> blocks = library();
  for (int n = 0; n < 40; ++n)
    blocks.push_back(block(500 + n, n % 4 == 3 ? "other" : "src", "logs/dump-" + std::to_string(n % 6) + ".txt",
                           long_text(n, n % 2 ? "contract 合同 breach" : "违约责任 qzxv Notes")));
  ASSERT_TRUE(replace_all_document_blocks(*state, blocks).ok());
  auto db = ensure_and_open_knowledge_catalog(*state);
  ASSERT_TRUE(db.ok()) << db.error();
  auto in_table = query_count(*db,
                              "SELECT COUNT(*) FROM knowledge_document_blocks_trigram WHERE "
                              "knowledge_document_blocks_trigram MATCH '\"e7l\"'");
  ASSERT_TRUE(in_table.ok()) << in_table.error();
  EXPECT_EQ(*in_table, 0);
  expect_same_rows(*db, "src");
  expect_same_rows(*db, "other");
  for (const std::vector<std::string>& terms :
       std::vector<std::vector<std::string>>{{"wide1"}, {"ne"}, {"wide3line", "q"}})
    for (int64_t limit : {1, 2, 5, 480}) {
      auto indexed = supplement_block_candidates(*db, "src", terms, limit);
      auto scanned = scan_supplement_block_candidates(*db, "src", terms, limit);
      ASSERT_TRUE(indexed.ok()) << indexed.error();
      EXPECT_EQ(ids_of(*indexed), ids_of(*scanned)) << terms.front() << ", limit " << limit;
    }
  expect_rows_left_out(*db, "src", {{"wide1"}, {"ne"}, {"contract"}}, {2, 480});
  // A long block shortened enters the table, a short one lengthened leaves it.
  ASSERT_TRUE(db->exec("UPDATE knowledge_document_blocks SET normalized_text = 'now short wide9line' WHERE block_id = "
                       "(SELECT block_id FROM knowledge_document_blocks WHERE length(normalized_text) > 4096 LIMIT 1)")
                  .ok());
  ASSERT_TRUE(db->exec(("UPDATE knowledge_document_blocks SET normalized_text = '" + long_text(99, "grown") +
                        "' WHERE rowid = (SELECT min(rowid) FROM knowledge_document_blocks)")
                           .c_str())
                  .ok());
  expect_same_rows(*db, "src");
  expect_same_rows(*db, "other");
  auto shortened = supplement_block_candidates(*db, "src", {"wide9line"}, 480);
  ASSERT_TRUE(shortened.ok()) << shortened.error();
  EXPECT_EQ(ids_of(*shortened), ids_of(scan_supplement_block_candidates(*db, "src", {"wide9line"}, 480).value()));
  ASSERT_TRUE(delete_source_blocks(*state, "src").ok());
  expect_same_rows(*db, "src");
  expect_same_rows(*db, "other");
}

// Every field of each row, in order, with its scores.
std::vector<std::string> every_field(const std::vector<DocumentBlockCandidate>& rows) {
  std::vector<std::string> out;
  auto text = [](const std::optional<std::string>& v) { return v ? "\"" + *v + "\"" : std::string("null"); };
  auto number = [](const auto& v) { return v ? Json(*v).dump() : std::string("null"); };
  for (const DocumentBlockCandidate& r : rows)
    out.push_back(r.block_id + "|" + r.document_id + "|" + r.source_id + "|" + r.source_name + "|" + r.root_path + "|" +
                  r.absolute_path + "|" + r.path + "|" + text(r.file_extension) + "|" + text(r.title) + "|" +
                  text(r.language) + "|" + r.content_origin + "|" + number(r.ocr_confidence) + "|" +
                  text(r.visual_unit_id) + "|" + text(r.source_document_id) + "|" + r.evidence_refs_json + "|" +
                  text(r.jurisdiction) + "|" + text(r.authority) + "|" + number(r.authority_level) + "|" +
                  text(r.effective_date) + "|" + text(r.expiry_date) + "|" + text(r.document_type) + "|" +
                  std::to_string(r.is_superseded) + "|" + number(r.page) + "|" + r.block_type + "|" +
                  r.section_path_json + "|" + std::to_string(r.block_index) + "|" + std::to_string(r.line_start) + "|" +
                  std::to_string(r.line_end) + "|" + r.text + "|" + r.semantic_vector_json + "|" +
                  Json(r.lexical_score).dump() + "|" + Json(r.bm25_score).dump());
  return out;
}

// Whole rows as the ranking's form reads them: the columns it leaves out blank.
std::vector<DocumentBlockCandidate> as_ranking_reads(std::vector<DocumentBlockCandidate> rows) {
  for (DocumentBlockCandidate& r : rows) {
    r.document_id.clear(), r.source_name.clear(), r.root_path.clear(), r.absolute_path.clear();
    r.file_extension.reset(), r.visual_unit_id.reset(), r.source_document_id.reset();
    r.jurisdiction.reset(), r.authority.reset();
    r.evidence_refs_json = r.section_path_json = r.semantic_vector_json = "[]";
    r.line_start = r.line_end = 0;
  }
  return rows;
}

// Each row's fields as read, in order, with its bm25 score.
std::vector<std::string> ranked(const std::vector<DocumentBlockCandidate>& rows) {
  std::vector<std::string> out;
  auto text = [](const std::optional<std::string>& v) { return v ? "\"" + *v + "\"" : std::string("null"); };
  for (const DocumentBlockCandidate& r : rows)
    out.push_back(r.block_id + "|" + r.document_id + "|" + r.source_id + "|" + r.source_name + "|" + r.root_path + "|" +
                  r.absolute_path + "|" + r.path + "|" + text(r.file_extension) + "|" + text(r.title) + "|" +
                  text(r.language) + "|" + r.content_origin + "|" + text(r.visual_unit_id) + "|" +
                  text(r.source_document_id) + "|" + r.evidence_refs_json + "|" + r.block_type + "|" +
                  r.section_path_json + "|" + std::to_string(r.block_index) + "|" + std::to_string(r.line_start) + "|" +
                  std::to_string(r.line_end) + "|" + r.text + "|" + r.semantic_vector_json + "|" +
                  (r.page ? std::to_string(*r.page) : "null") + "|" + std::to_string(r.is_superseded) + "|" +
                  Json(r.bm25_score).dump());
  return out;
}

void expect_same_fts_rows(SqliteConnection& db) {
  const char* const expressions[] = {
      "\"contract\"", "\"contract\" OR \"breach\"",         "\"the\"", "\"合同\"", "\"qzxv\"",
      "\"nothing\"",  "\"contract\" OR \"合同\" OR \"the\""};
  for (const char* expression : expressions)
    for (const char* source : {"src", "other"})
      for (int64_t limit : {1, 2, 5, 480}) {
        auto best = fts_block_candidates(db, expression, source, limit);
        auto joined = fts_block_candidates_by_join(db, expression, source, limit);
        ASSERT_TRUE(best.ok()) << best.error();
        ASSERT_TRUE(joined.ok()) << joined.error();
        EXPECT_EQ(ranked(*best), ranked(*joined)) << expression << " in " << source << ", limit " << limit;
        // The ranking's form, by both roads: the same rows, each with what
        // the ranking reads, and whole again when read by their ids.
        auto lean = fts_block_candidates(db, expression, source, limit, BlockColumns::ranking);
        auto lean_joined = fts_block_candidates_by_join(db, expression, source, limit, BlockColumns::ranking);
        ASSERT_TRUE(lean.ok()) << lean.error();
        ASSERT_TRUE(lean_joined.ok()) << lean_joined.error();
        EXPECT_EQ(every_field(*lean), every_field(as_ranking_reads(*best)))
            << expression << " in " << source << ", limit " << limit;
        EXPECT_EQ(every_field(*lean_joined), every_field(as_ranking_reads(*joined)))
            << expression << " in " << source << ", limit " << limit;
        std::vector<std::string> ids = ids_of(*best);
        if (!ids.empty()) ids.push_back(ids.front());  // an id twice is read once
        ids.push_back("no-such-block");
        auto whole = read_whole_block_candidates(db, ids);
        ASSERT_TRUE(whole.ok()) << whole.error();
        std::map<std::string, DocumentBlockCandidate> by_id;
        for (DocumentBlockCandidate& row : *whole) by_id.emplace(row.block_id, std::move(row));
        EXPECT_EQ(by_id.size(), whole->size());
        std::vector<DocumentBlockCandidate> again;
        for (const DocumentBlockCandidate& row : *best) {
          auto found = by_id.find(row.block_id);
          ASSERT_NE(found, by_id.end()) << row.block_id;
          again.push_back(found->second);
          again.back().bm25_score = row.bm25_score;
        }
        EXPECT_EQ(every_field(again), every_field(*best)) << expression << " in " << source << ", limit " << limit;
      }
}

TEST_F(BlockSupplement, TheFullTextLaneReadsTheBestRowsOfTheJoin) {
  ASSERT_TRUE(replace_all_document_blocks(*state, library()).ok());
  auto db = ensure_and_open_knowledge_catalog(*state);
  ASSERT_TRUE(db.ok());
  EXPECT_FALSE(fts_block_candidates(*db, "\"contract\"", "src", 480).value().empty());
  expect_same_fts_rows(*db);
  // Blocks numbered apart from their mirror rows, each mirror row's number
  // holding another block or none: the blocks are found by their ids.
  ASSERT_TRUE(db->exec("UPDATE knowledge_document_blocks SET rowid = -rowid;"
                       "UPDATE knowledge_document_blocks SET rowid = 1 - rowid WHERE rowid % 2 = 0;"
                       "UPDATE knowledge_document_blocks SET rowid = 100000 - rowid WHERE rowid < 0")
                  .ok());
  ASSERT_GT(query_count(*db,
                        "SELECT COUNT(*) FROM knowledge_document_blocks_fts_content m JOIN "
                        "knowledge_document_blocks b ON b.rowid = m.id AND b.block_id <> m.c0")
                .value(),
            0);
  expect_same_fts_rows(*db);
  // Blocks gone while their mirror rows stay (as between a write of the
  // blocks and the rebuild of the mirror).
  ASSERT_TRUE(db->exec("DELETE FROM knowledge_document_blocks WHERE rowid % 3 = 0").ok());
  expect_same_fts_rows(*db);
  // A mirror in another form (over the blocks table, with no row store of
  // its own): the lane reads it by the one statement, with the same rows.
  ASSERT_TRUE(db->exec("DROP TABLE knowledge_document_blocks_fts;"
                       "CREATE VIRTUAL TABLE knowledge_document_blocks_fts USING fts5(block_id UNINDEXED, "
                       "source_id UNINDEXED, title, text, normalized_text, relative_path, tokenize='unicode61', "
                       "content='knowledge_document_blocks');"
                       "INSERT INTO knowledge_document_blocks_fts (knowledge_document_blocks_fts) VALUES ('rebuild')")
                  .ok());
  auto other_form = fts_block_candidates(*db, "\"contract\"", "src", 480);
  ASSERT_TRUE(other_form.ok()) << other_form.error();
  EXPECT_FALSE(other_form->empty());
  expect_same_fts_rows(*db);
}

// The index's table, term list and three triggers.
constexpr const char* kIndexParts =
    "SELECT COUNT(*) FROM sqlite_master WHERE name IN ('knowledge_document_blocks_trigram', "
    "'knowledge_document_blocks_trigram_terms', 'knowledge_document_blocks_trigram_insert', "
    "'knowledge_document_blocks_trigram_delete', 'knowledge_document_blocks_trigram_update')";

// A catalog of an older version, without the index: the ensure builds it
// from the blocks already there.
TEST_F(BlockSupplement, AnOlderCatalogGainsTheIndexFromItsBlocks) {
  ASSERT_TRUE(replace_all_document_blocks(*state, library()).ok());
  change_catalog(
      "DROP TRIGGER knowledge_document_blocks_trigram_insert;"
      "DROP TRIGGER knowledge_document_blocks_trigram_delete;"
      "DROP TRIGGER knowledge_document_blocks_trigram_update;"
      "DROP TABLE knowledge_document_blocks_trigram_terms;"
      "DROP TABLE knowledge_document_blocks_trigram;");
  auto db = ensure_and_open_knowledge_catalog(*state);
  ASSERT_TRUE(db.ok()) << db.error();
  EXPECT_EQ(query_count(*db, kIndexParts).value(), 5);
  expect_same_rows(*db, "src");
}

// A catalog whose index keeps positions (the older form, which its triggers
// keep filled): the ensure makes it again without them, from the blocks,
// once, and the rows stay those of the scan, also after further writes.
TEST_F(BlockSupplement, AnIndexOfTheOlderFormIsMadeAgainWithoutPositions) {
  std::vector<DocumentBlockRecord> blocks = library();
  ASSERT_TRUE(replace_all_document_blocks(*state, blocks).ok());
  change_catalog(
      "DROP TABLE knowledge_document_blocks_trigram_terms;"
      "DROP TABLE knowledge_document_blocks_trigram;"
      "CREATE VIRTUAL TABLE knowledge_document_blocks_trigram USING fts5("
      "normalized_text, title, relative_path, content='', tokenize='trigram');"
      "CREATE VIRTUAL TABLE knowledge_document_blocks_trigram_terms USING fts5vocab("
      "'knowledge_document_blocks_trigram', 'row');"
      "INSERT INTO knowledge_document_blocks_trigram (rowid, normalized_text, title, relative_path) "
      "SELECT rowid, normalized_text || '  ', COALESCE(title, '') || '  ', relative_path || '  ' "
      "FROM knowledge_document_blocks;");
  const char* const kForm =
      "SELECT COUNT(*) FROM sqlite_master WHERE name = 'knowledge_document_blocks_trigram' AND sql LIKE '%detail=none%'";
  auto db = ensure_and_open_knowledge_catalog(*state);
  ASSERT_TRUE(db.ok()) << db.error();
  EXPECT_EQ(query_count(*db, kForm).value(), 1);
  EXPECT_EQ(query_count(*db, kIndexParts).value(), 5);
  expect_same_rows(*db, "src");
  expect_same_rows(*db, "other");
  const int64_t cookie = query_count(*db, "PRAGMA schema_version").value();
  ASSERT_TRUE(ensure_knowledge_catalog(*state).ok());
  EXPECT_EQ(query_count(*db, "PRAGMA schema_version").value(), cookie);  // made once
  std::vector<DocumentBlockRecord> changed = {block(3, "src", "docs/law-3.md", "合同 replaced text 违约责任 qzxv")};
  ASSERT_TRUE(replace_document_blocks(*state, changed, false).ok());
  ASSERT_TRUE(delete_document_blocks(*state, {blocks[5].document_id}).ok());
  expect_same_rows(*db, "src");
}

}  // namespace
}  // namespace zarvo
