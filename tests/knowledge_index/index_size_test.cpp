// What the knowledge index costs on disk: a ZIP archive of long lines (as
// logs and data dumps hold) indexed from scratch, the index folder and each
// table against the archive's text, recorded (ZARVO_INDEX_SIZE_MB sets the
// text's size for a figure by hand, ZARVO_INDEX_TEXT one kind of text); the trigram table of the block search
// stays within the text's size and no large write-ahead log is left.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>

#include "app_state/workspace.h"
#include "document_parse/document_fixtures.h"
#include "knowledge_index/block_search_index.h"
#include "knowledge_index/block_supplement.h"
#include "knowledge_index/catalog_connection.h"
#include "knowledge_index/indexer_runs.h"
#include "knowledge_index/schema.h"
#include "support/document_sources.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

// Lines of about `line_bytes` bytes drawn from a small vocabulary of both
// scripts, `bytes` in all.
std::string long_lines(uint32_t seed, size_t bytes, size_t line_bytes) {
  static const char* const kWords[] = {"request",       "2026-12-28T08:00:00Z",
                                       "status=200",    "用户",
                                       "latency_ms=",   "GET",
                                       "/api/v1/items", "订单",
                                       "cache",         "miss",
                                       "hit",           "worker-3",
                                       "数据同步",      "ok",
                                       "error"};
  std::string out;
  out.reserve(bytes + line_bytes);
  size_t line = 0;
  while (out.size() < bytes) {
    seed = seed * 1664525u + 1013904223u;
    out += kWords[(seed >> 9) % std::size(kWords)];
    out += (seed >> 20) % 7 == 0 ? std::to_string(seed % 1000) : std::string(" ");
    if (out.size() - line >= line_bytes) {
      out += '\n';
      line = out.size();
    }
  }
  return out;
}

// Every file under the folder with its size; the sum.
// Lines of about `line_bytes` bytes of ideographs and letters drawn at
// random (few repeated pieces: many distinct trigrams per line).
std::string varied_lines(uint32_t seed, size_t bytes, size_t line_bytes) {
  std::string out;
  out.reserve(bytes + line_bytes);
  size_t line = 0;
  while (out.size() < bytes) {
    seed = seed * 1664525u + 1013904223u;
    const uint32_t pick = seed >> 8;
    if (pick % 3 == 0) {
      out += static_cast<char>('a' + pick % 26);
    } else {
      const uint32_t c = 0x4E00 + pick % 3000;
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
    if (out.size() - line >= line_bytes) {
      out += '\n';
      line = out.size();
    }
  }
  return out;
}

// Lines of about `line_bytes` bytes, each one numbered piece of varied text
// repeated (text that packs some thirty times smaller and more, as a
// hostile archive's does: well within the size an archive is indexed at).
std::string repeated_lines(uint32_t seed, size_t bytes, size_t line_bytes) {
  const std::string piece = varied_lines(seed, 12 << 10, 1 << 20);
  std::string out;
  out.reserve(bytes + line_bytes);
  for (size_t line = 0; out.size() < bytes; ++line) {
    const size_t start = out.size();
    out += std::to_string(line) + " ";
    while (out.size() - start < line_bytes) out += piece;
    out += '\n';
  }
  return out;
}

uint64_t folder_bytes(const fs::path& folder, std::string& files) {
  uint64_t total = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->is_regular_file(ec)) continue;
    total += it->file_size(ec);
    files += fs::relative(it->path(), folder).string() + "=" + std::to_string(it->file_size(ec)) + " ";
  }
  return total;
}

// Bytes per table (a full-text table with its shadow tables and the
// indexes of each) through the database's page statistics; empty when the
// library has none.
std::map<std::string, uint64_t> table_bytes(const fs::path& file) {
  std::map<std::string, uint64_t> out;
  auto db = open_database_file(file, {.read_only = true});
  if (!db.ok()) return out;
  const char* sql =
      "SELECT COALESCE((SELECT tbl_name FROM sqlite_master m WHERE m.name = d.name), d.name), SUM(pgsize) "
      "FROM dbstat d GROUP BY 1";
  SqliteStatement stmt(*db, sql);
  if (stmt.prepared().ok()) {
    while (stmt.step().value_or(false)) {
      std::string name(stmt.lenient_text(0));
      for (const char* shadow : {"_data", "_idx", "_content", "_docsize", "_config"})
        if (name.ends_with(shadow) && name.find("_fts") != std::string::npos) name = name.substr(0, name.rfind('_'));
      if (name.ends_with("_trigram_data") || name.ends_with("_trigram_idx") || name.ends_with("_trigram_config"))
        name = name.substr(0, name.rfind('_'));
      out[name] += static_cast<uint64_t>(stmt.lenient_integer(1));
    }
  }
  return out;
}

// One archive of long lines (of a small vocabulary, of many distinct
// trigrams, or of one varied piece repeated) indexed from scratch, its figures recorded under
// `kind`; the trigram table's bytes and the write-ahead log's, against the
// text.
enum class LineKind { Words, Varied, Repeated };

void index_a_zip_of_long_lines(LineKind lines, const std::string& kind) {
  if (const char* only = std::getenv("ZARVO_INDEX_TEXT"); only && kind != only) return;
  size_t text_mb = 3;
  if (const char* given = std::getenv("ZARVO_INDEX_SIZE_MB")) text_mb = std::max(1, std::atoi(given));
  testing::TempEnv env;
  std::unique_ptr<AppState> state = testing::make_test_app_state(env, Json::object());
  const fs::path knowledge = workspace_root(*state).value() / "knowledge";
  fs::create_directories(knowledge);
  testing::DocumentFolder folder;
  testing::ZipEntries entries;
  uint64_t text_bytes = 0;
  // Entries of 1 MiB, or of the largest size an archive's entry is read at
  // (4 MiB) for a large figure; at most as many entries as are read.
  const size_t per_entry_mb = text_mb >= 32 ? 4 : 1;
  // A line more may come on top: an entry stays within the size read.
  const size_t per_entry = (per_entry_mb << 20) - (128 << 10);
  for (size_t i = 0; i < std::min<size_t>(32, text_mb / per_entry_mb); ++i) {
    const uint32_t seed = static_cast<uint32_t>(i);
    entries.emplace_back("logs/part" + std::to_string(i) + ".txt",
                         lines == LineKind::Varied     ? varied_lines(seed, per_entry, 64 << 10)
                         : lines == LineKind::Repeated ? repeated_lines(seed, per_entry, 64 << 10)
                                                       : long_lines(seed, per_entry, 64 << 10));
    text_bytes += entries.back().second.size();
  }
  const fs::path zip = folder.write_zip("long-lines.zip", entries);
  entries.clear();
  testing::register_document_sources(*state, knowledge, {{"dump", folder.path()}});

  ASSERT_TRUE(rebuild_knowledge_index(*state, true).ok());
  const fs::path root = knowledge_index_root(*state).value();
  // As the running program leaves it once the log's copy beside the run is
  // done (its connections open), then closed.
  wait_for_log_checkpoints();
  std::string files;
  const uint64_t index_bytes = folder_bytes(root, files);
  std::error_code ec;
  const fs::path log = root / (std::string(kKnowledgeCatalogFileName) + "-wal");
  const uint64_t log_bytes = fs::exists(log, ec) ? fs::file_size(log, ec) : 0;
  drop_pooled_catalog_connections(root);
  std::string closed_files;
  const uint64_t closed_bytes = folder_bytes(root, closed_files);

  std::string shares;
  uint64_t trigram_bytes = 0;
  bool measured = false;
  for (const fs::path& file : {root / kKnowledgeCatalogFileName, root / kBlockSearchFolderName / kBlockSearchFileName})
    for (const auto& [table, bytes] : table_bytes(file)) {
      measured = true;
      if (table == kBlockTrigramTable) trigram_bytes = bytes;
      if (bytes * 100 >= text_bytes) shares += table + "=" + std::to_string(bytes * 100 / text_bytes) + "% ";
    }
  ::testing::Test::RecordProperty(kind + "_zip_bytes", std::to_string(fs::file_size(zip)));
  ::testing::Test::RecordProperty(kind + "_text_bytes", std::to_string(text_bytes));
  ::testing::Test::RecordProperty(kind + "_index_bytes", std::to_string(index_bytes));
  ::testing::Test::RecordProperty(kind + "_index_files", files);
  ::testing::Test::RecordProperty(kind + "_closed_index_bytes", std::to_string(closed_bytes));
  ::testing::Test::RecordProperty(kind + "_shares_of_text", shares);
  ::testing::Test::RecordProperty(kind + "_trigram_bytes", std::to_string(trigram_bytes));
  // The trigram table costs no more than the text; the log of the run's
  // large transactions is not left beside the database.
  if (measured) {
    EXPECT_LE(trigram_bytes, text_bytes) << kind << ": " << shares;
  }
  EXPECT_LE(log_bytes, static_cast<uint64_t>(kCatalogLogKeptBytes)) << kind << ": " << files;
}

TEST(KnowledgeIndexSize, AZipOfLongLinesCostsNoTrigramIndexLargerThanItsText) {
  index_a_zip_of_long_lines(LineKind::Words, "words");
  index_a_zip_of_long_lines(LineKind::Varied, "varied");
  index_a_zip_of_long_lines(LineKind::Repeated, "repeated");
}

}  // namespace
}  // namespace zarvo
