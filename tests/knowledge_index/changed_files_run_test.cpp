// A run after files of an indexed library changed, were added and removed
// writes only those files, and leaves the catalog, its mirror, its trigram
// table and the block search file as a run from nothing over the same files
// leaves them: every row by content, every search's hits and ranks. Kept
// files keep their very rows. Twice: once over indexes a full run wrote in
// the table's order, once over a mirror and a search file written again in
// another order.
#include <gtest/gtest.h>

#include <algorithm>

#include <map>

#include "app_state/workspace.h"
#include "helpers/sqlite_connection.h"
#include "knowledge_index/block_search_index.h"
#include "knowledge_index/catalog_connection.h"
#include "knowledge_index/document_block_writers.h"
#include "knowledge_index/indexer_runs.h"
#include "knowledge_index/schema.h"
#include "support/document_sources.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

using Rows = std::vector<std::string>;
using Snapshot = std::map<std::string, Rows>;

const char* const kWords[] = {"river",   "stone",   "lantern", "harbor", "meadow", "copper", "violet", "summit",
                              "orchard", "glacier", "canyon",  "ember",  "willow", "marble", "falcon", "thunder"};

// Paragraphs of words picked by the file's number and version, so a change
// of version changes the file's blocks and the index's statistics.
std::string file_text(int number, int version) {
  std::string text = "# Note " + std::to_string(number) + "\n\n";
  for (int p = 0; p < 4 + number % 3; ++p) {
    for (int w = 0; w < 40; ++w) {
      text += kWords[(number * 7 + p * 3 + w * (version + 1)) % 16];
      text += w % 9 == 8 ? ". " : " ";
    }
    text += "第" + std::to_string(p) + "段 内容 版本" + std::to_string(version) + "\n\n";
  }
  return text;
}

// Every row of `sql` as one text (columns joined, NULL marked), sorted.
Rows rows_of(SqliteConnection& db, const std::string& sql, const std::string& bound = "") {
  SqliteStatement stmt(db, sql);
  EXPECT_TRUE(stmt.prepared().ok()) << sql;
  if (!bound.empty()) stmt.bind(1, bound);
  Rows out;
  while (stmt.step().value_or(false)) {
    std::string row;
    for (int c = 0; c < stmt.column_count(); ++c) {
      if (c) row += '\x1f';
      auto text = stmt.lenient_text_view(c);
      row += text ? std::string(*text) : "<null>";
    }
    out.push_back(std::move(row));
  }
  std::sort(out.begin(), out.end());
  return out;
}

class ChangedFilesRunTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state = testing::make_test_app_state(env, Json::object());
    knowledge = workspace_root(*state).value() / "knowledge";
    fs::create_directories(knowledge);
    library = env.root() / "library";
    testing::register_document_sources(*state, knowledge, {{"lib", library}});
  }

  void write_note(int number, int version) {
    testing::write_file(library / ("part-" + std::to_string(number % 3)) / ("note-" + std::to_string(number) + ".md"),
                        file_text(number, version));
  }
  fs::path note_path(int number) {
    return library / ("part-" + std::to_string(number % 3)) / ("note-" + std::to_string(number) + ".md");
  }

  Snapshot snapshot() {
    Snapshot out;
    SqliteConnection db = ensure_and_open_knowledge_catalog(*state).value();
    out["documents"] = rows_of(db, "SELECT * FROM knowledge_canonical_documents");
    out["blocks"] = rows_of(db, "SELECT * FROM knowledge_document_blocks");
    out["anchors"] = rows_of(db, "SELECT * FROM knowledge_citation_anchors");
    out["mirror"] = rows_of(db,
                            "SELECT block_id, source_id, title, text, normalized_text, relative_path FROM "
                            "knowledge_document_blocks_fts");
    out["items"] = rows_of(db, "SELECT item_id, kind, title, file_count, item_hash FROM knowledge_items");
    SqliteConnection index =
        open_catalog_file(knowledge_index_root(*state).value() / kBlockSearchFolderName / kBlockSearchFileName).value();
    out["index ids"] = rows_of(index, "SELECT block_id, source_id FROM block_ids");
    for (const char* word : kWords) {
      out[std::string("mirror ") + word] =
          rows_of(db,
                  "SELECT block_id, printf('%.9f', rank) FROM knowledge_document_blocks_fts WHERE "
                  "knowledge_document_blocks_fts MATCH ?1",
                  word);
      out[std::string("trigram ") + word] =
          rows_of(db,
                  "SELECT b.block_id FROM knowledge_document_blocks_trigram t JOIN knowledge_document_blocks b ON "
                  "b.rowid = t.rowid WHERE knowledge_document_blocks_trigram MATCH ?1",
                  word);
      out[std::string("index ") + word] =
          rows_of(index,
                  "SELECT i.block_id, printf('%.9f', r.rank) FROM (SELECT rowid, rank FROM blocks WHERE blocks "
                  "MATCH ?1) r JOIN block_ids i ON i.id = r.rowid",
                  word);
    }
    return out;
  }

  // The rowids of one file's blocks.
  Rows block_rows_of(const fs::path& file) {
    SqliteConnection db = ensure_and_open_knowledge_catalog(*state).value();
    return rows_of(db, "SELECT CAST(rowid AS TEXT) FROM knowledge_document_blocks WHERE absolute_path = ?1",
                   file.string());
  }

  // The same files indexed by a first run into a new catalog.
  Snapshot from_nothing() {
    const fs::path index_root = knowledge_index_root(*state).value();
    // A large commit's log copy runs beside on a connection of its own; its
    // close would remove the log under the folder's removal.
    wait_for_log_checkpoints();
    drop_pooled_catalog_connections(index_root);
    fs::remove_all(index_root);
    EXPECT_TRUE(rebuild_knowledge_index(*state, true).ok());
    return snapshot();
  }

  static void expect_same(const Snapshot& changed, const Snapshot& fresh) {
    ASSERT_EQ(changed.size(), fresh.size());
    for (const auto& [name, rows] : fresh) {
      EXPECT_FALSE(name == "blocks" && rows.empty());
      EXPECT_EQ(changed.at(name), rows) << name;
    }
  }

  testing::TempEnv env;
  std::unique_ptr<AppState> state;
  fs::path knowledge;
  fs::path library;
};

TEST_F(ChangedFilesRunTest, OnlyChangedAddedAndRemovedFilesAreWrittenAndTheIndexEqualsOneFromNothing) {
  for (int n = 0; n < 12; ++n) write_note(n, 0);
  ASSERT_TRUE(rebuild_knowledge_index(*state, true).ok());
  const Rows kept_rows = block_rows_of(note_path(5));
  ASSERT_FALSE(kept_rows.empty());

  // Two changed, two added, two removed.
  write_note(1, 1);
  write_note(7, 2);
  write_note(12, 0);
  write_note(13, 0);
  fs::remove(note_path(3));
  fs::remove(note_path(10));
  ASSERT_TRUE(rebuild_knowledge_index(*state, true).ok());
  EXPECT_EQ(block_rows_of(note_path(5)), kept_rows);  // untouched, not written again
  const Snapshot changed = snapshot();
  expect_same(changed, from_nothing());

  // The mirror and the search file written again in another order than the
  // table's, then more changes.
  ASSERT_TRUE(rebuild_all_fts(*state).ok());
  write_note(2, 3);
  write_note(14, 0);
  fs::remove(note_path(8));
  ASSERT_TRUE(rebuild_knowledge_index(*state, true).ok());
  const Snapshot again = snapshot();
  expect_same(again, from_nothing());
}

}  // namespace
}  // namespace zarvo
