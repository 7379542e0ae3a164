// The block search with its lanes at once against the same search with them
// in turn on one thread: the same answers, field for field and in the same
// order, over a table of queries (Latin and Chinese, rare and common, pieces
// of words, expansions) at several limits, lexical and hybrid; and the same
// when a lane fails. SQLite keeps no count of its memory, whose lock every
// allocation of both lanes would take.
#include <gtest/gtest.h>

#include "knowledge_index/block_search.h"
#include "knowledge_index/block_search_index.h"
#include "knowledge_index/catalog_connection.h"
#include "knowledge_index/document_block_writers.h"
#include "knowledge_index/schema.h"
#include "support/block_library.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "workspace/text_embedding.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

// The shared library several times over, so that common words fill the
// candidate pool at small limits, each block with its stored vector.
std::vector<DocumentBlockRecord> library() {
  std::vector<DocumentBlockRecord> blocks = testing::mixed_block_library(8);
  for (DocumentBlockRecord& b : blocks) b.semantic_vector_json = json_compact_text(Json(local_hash_embedding(b.text)));
  return blocks;
}

const char* const kQueries[] = {
    "contract",
    "breach of contract",
    "Contract",
    "con",
    "qzxv",
    "nothing at all",
    "合同",
    "劳动合同",
    "违约责任",
    "保密期限",
    "合",
    "contract 合同",
    "notes",
    "guide",
    "server manual page",
    "employment termination",
    "the",
    "a",
    "?!",
    "\"quoted\"",
    "école",
    "100%",
    "a_b",
    "ends with",
    "termination",
};

Json answer_json(const std::vector<RankedDocumentBlock>& results) {
  Json out = Json::array();
  for (const RankedDocumentBlock& r : results)
    out.push_back(Json{{"id", r.block_id},
                       {"lanes", r.retrieval_lanes},
                       {"snippet", r.snippet},
                       {"section", r.section_path},
                       {"lexical", r.lexical_score},
                       {"bm25", r.bm25_score},
                       {"semantic", r.semantic_score},
                       {"fusion", r.fusion_score},
                       {"total", r.total_score}});
  return out;
}

class BlockSearchLanes : public ::testing::Test {
 protected:
  void SetUp() override {
    state = testing::make_test_app_state(env, Json::object());
    ASSERT_TRUE(replace_all_document_blocks(*state, library()).ok());
  }
  void TearDown() override { run_block_search_lanes_in_turn(false); }

  // The answer, or the error text, of one search both ways.
  std::pair<std::string, std::string> both_ways(const BlockSearchRequest& request) {
    auto text_of = [&](bool in_turn) {
      run_block_search_lanes_in_turn(in_turn);
      auto found = search_document_blocks(*state, request);
      return found.ok() ? answer_json(*found).dump() : "error: " + found.error();
    };
    std::string in_turn = text_of(true);
    std::string at_once = text_of(false);
    return {std::move(in_turn), std::move(at_once)};
  }

  testing::TempEnv env;
  std::unique_ptr<AppState> state;
};

TEST_F(BlockSearchLanes, AtOnceTheAnswersAreThoseOfTheLanesInTurn) {
  size_t answered = 0;
  for (const char* query : kQueries)
    for (size_t limit : {1, 3, 20})
      for (bool hybrid : {false, true}) {
        BlockSearchRequest request;
        request.source_id = "src";
        request.query = query;
        request.limit = limit;
        request.hybrid = hybrid;
        auto [in_turn, at_once] = both_ways(request);
        EXPECT_EQ(at_once, in_turn) << query << ", limit " << limit << (hybrid ? ", hybrid" : "");
        if (in_turn != "[]") ++answered;
      }
  EXPECT_GT(answered, 60u);  // most queries find blocks, so the lanes were compared on real rows
}

// The index lane failing leaves it empty, the catalog's lanes answer; the
// catalog's full-text lane failing fails the search with its error: both
// the same at once as in turn.
TEST_F(BlockSearchLanes, ALaneThatFailsFailsAsInTurn) {
  BlockSearchRequest request;
  request.source_id = "src";
  request.query = "contract";
  const auto [whole, whole_at_once] = both_ways(request);
  ASSERT_EQ(whole_at_once, whole);

  const fs::path root = knowledge_index_root(*state).value();
  const fs::path index = root / kBlockSearchFolderName / kBlockSearchFileName;
  drop_pooled_catalog_connections(root);
  fs::remove(index);
  {
    auto empty = open_catalog_file(index);  // an index file without its tables
    ASSERT_TRUE(empty.ok()) << empty.error();
    ASSERT_TRUE(empty->exec("CREATE TABLE unrelated (x)").ok());
  }
  ASSERT_FALSE(search_block_index(*state, "src", "contract", 20).ok());
  const auto [catalog_only, catalog_only_at_once] = both_ways(request);
  EXPECT_EQ(catalog_only_at_once, catalog_only);
  EXPECT_EQ(catalog_only.rfind("[{", 0), 0u) << catalog_only;

  {
    auto db = ensure_and_open_knowledge_catalog(*state);
    ASSERT_TRUE(db.ok()) << db.error();
    // A mirror that is no full-text table: its lane's statement fails.
    ASSERT_TRUE(db->exec("DROP TABLE knowledge_document_blocks_fts;"
                         "CREATE TABLE knowledge_document_blocks_fts (block_id, source_id)")
                    .ok());
  }
  const auto [failed, failed_at_once] = both_ways(request);
  EXPECT_EQ(failed_at_once, failed);
  EXPECT_EQ(failed.rfind("error: ", 0), 0u) << failed;
}

TEST_F(BlockSearchLanes, SqliteKeepsNoCountOfItsMemory) {
  BlockSearchRequest request;
  request.source_id = "src";
  request.query = "contract";
  ASSERT_TRUE(search_document_blocks(*state, request).ok());
  auto count = sqlite_memory_count();
  ASSERT_TRUE(count.ok()) << count.error();
  EXPECT_EQ(count->held, 0);
  EXPECT_EQ(count->highest, 0);
}

}  // namespace
}  // namespace zarvo
