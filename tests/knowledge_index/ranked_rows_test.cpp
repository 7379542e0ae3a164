// The ranked lanes read the engine's rows without its sort and put them in
// its order themselves: the rows walked are those of "ORDER BY rank", ties
// (rows of equal rank) included, at every length of walk; and the two lanes
// built on them answer what the engine's sorted statements answer, also when
// a limit cuts through a run of tied rows of two sources.
#include <gtest/gtest.h>

#include <tuple>

#include "knowledge_index/block_search_index.h"
#include "knowledge_index/block_supplement.h"
#include "knowledge_index/catalog_connection.h"
#include "knowledge_index/document_block_writers.h"
#include "knowledge_index/ranked_rows.h"
#include "knowledge_index/schema.h"
#include "support/block_library.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

// Texts that repeat (so that many rows share a rank) and vary in length and
// in how often a word occurs.
std::string text_of(int n) {
  static const char* const texts[] = {"lease tenant",       "lease lease tenant",        "tenant",
                                      "lease of the house", "the tenant pays the lease", "lease",
                                      "notes on nothing"};
  return texts[n % 7] + std::string(n % 11 == 0 ? " lease" : "");
}

std::vector<DocumentBlockRecord> tied_library() {
  std::vector<DocumentBlockRecord> blocks;
  for (int n = 0; n < 300; ++n)
    blocks.push_back(
        testing::library_block(n, n % 3 ? "s1" : "s2", "docs/" + std::to_string(n % 5) + ".md", text_of(n)));
  return blocks;
}

std::vector<std::pair<int64_t, double>> sorted_rows(SqliteConnection& db, const std::string& table,
                                                    const std::string& expression, int64_t limit) {
  auto sorted =
      prepare_statement(db, "SELECT rowid, rank FROM " + table + " WHERE " + table + " MATCH ?1 ORDER BY rank LIMIT ?2")
          .value();
  sorted.bind(1, expression).bind(2, limit);
  std::vector<std::pair<int64_t, double>> rows;
  while (sorted.step().value()) rows.emplace_back(sorted.integer(0).value(), sorted.real(1).value());
  return rows;
}

TEST(RankedRows, WalkedInTheOrderOfTheEnginesSortAtEveryLength) {
  testing::TempEnv env;
  SqliteConnection db = open_catalog_file(env.root() / "ranked.sqlite").value();
  ASSERT_TRUE(db.exec("CREATE VIRTUAL TABLE t USING fts5(title, text)").ok());
  ASSERT_TRUE(db.exec("BEGIN").ok());
  auto insert = prepare_statement(db, "INSERT INTO t (title, text) VALUES (?1, ?2)").value();
  for (int n = 0; n < 400; ++n) {
    insert.reset();
    insert.bind(1, n % 13 == 0 ? "lease" : "").bind(2, text_of(n));
    ASSERT_TRUE(insert.run().ok());
  }
  ASSERT_TRUE(db.exec("COMMIT").ok());
  for (const std::string expression :
       {"\"lease\"", "\"tenant\" OR \"lease\"", "\"the\"", "\"nothing\"", "\"absent\""}) {
    const auto all = sorted_rows(db, "t", expression, -1);
    ASSERT_EQ(all.empty(), expression == "\"absent\"");
    for (size_t walk : {size_t{1}, size_t{3}, size_t{64}, size_t{65}, size_t{130}, all.size()}) {
      auto match = prepare_statement(db, "SELECT rowid, rank FROM t WHERE t MATCH ?1").value();
      match.bind(1, expression);
      RankedRows ranked = RankedRows::read(match).value();
      ASSERT_EQ(ranked.size(), all.size());
      const size_t upto = std::min(walk, all.size());
      std::vector<std::pair<int64_t, double>> walked;
      for (size_t i = 0; i < upto; ++i) walked.emplace_back(ranked.at(i).rowid, ranked.at(i).rank);
      EXPECT_EQ(walked, sorted_rows(db, "t", expression, static_cast<int64_t>(upto))) << expression << ", " << walk;
    }
  }
}

class RankedLanes : public ::testing::Test {
 protected:
  void SetUp() override { state = testing::make_test_app_state(env, Json::object()); }
  testing::TempEnv env;
  std::unique_ptr<AppState> state;
};

// The block search file's hits against its sorted statement read row by
// row, and the mirror's lane against the join, with limits that end inside
// runs of tied rows.
TEST_F(RankedLanes, TheLanesAnswerTheRowsOfTheSortedStatements) {
  ASSERT_TRUE(replace_all_document_blocks(*state, tied_library()).ok());
  const fs::path file = knowledge_index_root(*state).value() / kBlockSearchFolderName / kBlockSearchFileName;
  for (const auto& [source, query] : std::vector<std::tuple<std::string, std::string>>{
           {"s1", "lease"}, {"s2", "lease"}, {"s1", "tenant lease"}, {"s2", "the"}, {"s1", "absent"}}) {
    for (size_t limit : {size_t{0}, size_t{1}, size_t{2}, size_t{7}, size_t{25}, size_t{480}}) {
      std::vector<std::pair<std::string, float>> expected;
      {
        SqliteConnection db = open_catalog_file(file).value();
        auto ids = prepare_statement(db, "SELECT block_id, source_id FROM block_ids WHERE id = ?1").value();
        for (const auto& [rowid, rank] : sorted_rows(db, "blocks", block_search_match_expression(query),
                                                     static_cast<int64_t>(std::max<size_t>(limit * 8, 20)))) {
          ids.reset();
          ids.bind(1, rowid);
          if (ids.step().value() && ids.text(1).value() == source)
            expected.emplace_back(ids.text(0).value(), static_cast<float>(-rank));
          if (expected.size() >= std::max<size_t>(limit, 1)) break;
        }
      }
      auto hits = search_block_index(*state, source, query, limit);
      ASSERT_TRUE(hits.ok()) << hits.error();
      std::vector<std::pair<std::string, float>> got;
      for (const BlockSearchHit& hit : *hits) got.emplace_back(hit.block_id, hit.score);
      EXPECT_EQ(got, expected) << source << " " << query << ", limit " << limit;
      if (query != "absent" && limit >= 2) {
        EXPECT_FALSE(got.empty()) << source << " " << query;
      }

      auto db = ensure_and_open_knowledge_catalog(*state);
      ASSERT_TRUE(db.ok()) << db.error();
      std::string expression;
      for (const std::string word : {"lease", "tenant", "the", "absent"})
        if (query.find(word) != std::string::npos) expression += (expression.empty() ? "\"" : " OR \"") + word + "\"";
      auto best = fts_block_candidates(*db, expression, source, static_cast<int64_t>(limit));
      auto joined = fts_block_candidates_by_join(*db, expression, source, static_cast<int64_t>(limit));
      ASSERT_TRUE(best.ok()) << best.error();
      ASSERT_TRUE(joined.ok()) << joined.error();
      std::vector<std::pair<std::string, double>> lane, join;
      for (const DocumentBlockCandidate& row : *best) lane.emplace_back(row.block_id, row.bm25_score);
      for (const DocumentBlockCandidate& row : *joined) join.emplace_back(row.block_id, row.bm25_score);
      EXPECT_EQ(lane, join) << source << " " << expression << ", limit " << limit;
    }
  }
}

}  // namespace
}  // namespace zarvo
