// The block search index a full run writes beside its staging: the file
// holds the rows and answers of one written from the same blocks at once,
// the blocks waiting for its writer stay within their byte bound however
// large each is, a failed commit leaves the live index as it was, and the
// file of a run that never finished goes.
#include <gtest/gtest.h>

#include <filesystem>
#include <chrono>
#include <fstream>
#include <thread>

#include <unistd.h>

#include "knowledge_index/block_search_index.h"
#include "knowledge_index/catalog_connection.h"
#include "knowledge_index/document_block_writers.h"
#include "knowledge_index/schema.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

DocumentBlockRecord block(int n, std::string text) {
  DocumentBlockRecord b;
  b.document_id = "docs:" + std::to_string(n / 3) + ".md";
  b.block_id = b.document_id + "#" + std::to_string(n % 3);
  b.source_id = n % 4 == 3 ? "other" : "docs";
  b.root_path = "/r";
  b.relative_path = std::to_string(n / 3) + ".md";
  b.absolute_path = "/r/" + b.relative_path;
  if (n % 2) b.title = "Guide " + std::to_string(n);
  b.normalized_text = normalize_search_text(text);
  b.text = std::move(text);
  return b;
}

std::vector<DocumentBlockRecord> blocks() {
  const char* const texts[] = {"alpha contract term", "合同 违约 责任", "beta breach of contract", "alpha beta gamma",
                               "保密 期限 五年",      "rare qzxv word", "Contract in capitals"};
  std::vector<DocumentBlockRecord> out;
  for (int n = 0; n < 21; ++n) out.push_back(block(n, texts[n % 7]));
  return out;
}

class BlockSearchFeed : public ::testing::Test {
 protected:
  void SetUp() override { state = testing::make_test_app_state(env, Json::object()); }
  fs::path folder() { return knowledge_index_root(*state).value() / kBlockSearchFolderName; }

  // The index file's rows and a few searches' answers.
  std::vector<std::string> answers() {
    std::vector<std::string> out;
    {
      SqliteConnection db = open_catalog_file(folder() / kBlockSearchFileName).value();
      SqliteStatement* rows = db.cached("SELECT id, block_id, source_id FROM block_ids ORDER BY id").value();
      while (rows->step().value_or(false))
        out.push_back(std::to_string(rows->integer(0).value()) + " " + rows->text(1).value() + " " +
                      rows->text(2).value());
      rows->reset();
    }
    for (const char* source : {"docs", "other"})
      for (const char* query : {"alpha", "contract", "合同", "qzxv", "guide", "beta gamma"}) {
        const std::vector<BlockSearchHit> hits = search_block_index(*state, source, query, 5).value();
        for (const BlockSearchHit& hit : hits)
          out.push_back(std::string(source) + " " + query + " " + hit.block_id + " " + std::to_string(hit.score));
      }
    return out;
  }

  testing::TempEnv env;
  std::unique_ptr<AppState> state;
};

TEST_F(BlockSearchFeed, TheFedFileHoldsTheRowsOfOneWrittenAtOnce) {
  const std::vector<DocumentBlockRecord> list = blocks();
  ASSERT_TRUE(write_block_search_index(*state, list).ok());
  const std::vector<std::string> at_once = answers();
  ASSERT_GT(at_once.size(), list.size());
  ASSERT_TRUE(write_block_search_index(*state, {}).ok());
  ASSERT_NE(answers(), at_once);

  auto feed = BlockSearchIndexFeed::open(*state);
  ASSERT_TRUE(feed.ok()) << feed.error();
  for (const DocumentBlockRecord& b : list) ASSERT_TRUE((*feed)->add(b).ok());
  bool committed = false;
  ASSERT_TRUE((*feed)
                  ->finish_and_replace(*state,
                                       [&] {
                                         committed = true;
                                         return Status{};
                                       })
                  .ok());
  EXPECT_TRUE(committed);
  EXPECT_EQ(answers(), at_once);
}

// The start-up clean-up of copies left by ended processes may run while a
// run of this process feeds its file: that file stays, and the run puts it
// in place. A copy of this process's pid with a run number it never opened
// is an older process's and goes.
TEST_F(BlockSearchFeed, TheCleanUpOfLeftCopiesLeavesAFeedUnderWay) {
  const std::vector<DocumentBlockRecord> list = blocks();
  ASSERT_TRUE(write_block_search_index(*state, list).ok());
  const std::vector<std::string> at_once = answers();
  ASSERT_TRUE(write_block_search_index(*state, {}).ok());
  auto feed = BlockSearchIndexFeed::open(*state);
  ASSERT_TRUE(feed.ok()) << feed.error();
  const fs::path older =
      folder() / (std::string(kBlockSearchFileName) + ".new-" + std::to_string(::getpid()) + "-run4000000000");
  { std::ofstream(older) << "left by an older process of the same pid"; }
  for (const DocumentBlockRecord& b : list) ASSERT_TRUE((*feed)->add(b).ok());
  // The writer makes its file once it starts.
  const std::string own = std::string(kBlockSearchFileName) + ".new-" + std::to_string(::getpid()) + "-run";
  auto feeding = [&] {
    for (const auto& entry : fs::directory_iterator(folder()))
      if (entry.path() != older && entry.path().filename().string().starts_with(own)) return true;
    return false;
  };
  for (int i = 0; i < 2000 && !feeding(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_TRUE(feeding());
  ASSERT_TRUE(recover_block_search_index(*state, static_cast<int64_t>(list.size())).ok());
  EXPECT_TRUE(feeding());
  EXPECT_FALSE(fs::exists(older));
  ASSERT_TRUE((*feed)->finish_and_replace(*state, [] { return Status{}; }).ok());
  EXPECT_EQ(answers(), at_once);
}

// Blocks of 9 MiB of words each, added faster than the writer indexes them:
// besides the bound's worth, only the one being added is held (all six would
// be 54 MiB).
TEST_F(BlockSearchFeed, TheWaitingBlocksStayWithinTheirByteBound) {
  auto feed = BlockSearchIndexFeed::open(*state);
  ASSERT_TRUE(feed.ok()) << feed.error();
  const size_t huge = size_t{9} << 20;
  std::string words;
  while (words.size() + 16 < huge) words += "many words ";
  std::vector<DocumentBlockRecord> large;
  for (int n = 0; n < 6; ++n) {
    large.push_back(block(n, "tail" + std::to_string(n)));
    large.back().text = words + large.back().text;
  }
  for (const DocumentBlockRecord& b : large) ASSERT_TRUE((*feed)->add(b).ok());
  for (int n = 6; n < 400; ++n) ASSERT_TRUE((*feed)->add(block(n, "small block " + std::to_string(n))).ok());
  EXPECT_LE((*feed)->peak_queued_bytes(), kBlockSearchFeedBytes + huge + 1024);
  ASSERT_TRUE((*feed)->finish_and_replace(*state, [] { return Status{}; }).ok());
  EXPECT_EQ(search_block_index(*state, "docs", "tail0", 5).value().size(), 1u);
}

// A commit that fails keeps the live index; a feed dropped unfinished
// leaves no file behind.
TEST_F(BlockSearchFeed, AFailedCommitOrADroppedFeedLeavesTheLiveIndex) {
  const std::vector<DocumentBlockRecord> list = blocks();
  ASSERT_TRUE(write_block_search_index(*state, list).ok());
  const std::vector<std::string> live = answers();
  {
    auto feed = BlockSearchIndexFeed::open(*state);
    ASSERT_TRUE(feed.ok());
    ASSERT_TRUE((*feed)->add(block(0, "replacement text")).ok());
    Status done = (*feed)->finish_and_replace(*state, [] { return Status{Error{"commit failed"}}; });
    ASSERT_FALSE(done.ok());
    EXPECT_EQ(done.error(), "commit failed");
  }
  EXPECT_EQ(answers(), live);
  {
    auto feed = BlockSearchIndexFeed::open(*state);
    ASSERT_TRUE(feed.ok());
    ASSERT_TRUE((*feed)->add(block(0, "replacement text")).ok());
  }
  EXPECT_EQ(answers(), live);
  size_t entries = 0;
  for (const auto& entry : fs::directory_iterator(folder())) entries += entry.path().filename() != kBlockSearchFileName;
  EXPECT_EQ(entries, 0u);
}

}  // namespace
}  // namespace zarvo
