// Files prepared ahead of the walk's writer by threads of the blocking pool:
// a full rebuild over a folder of mixed files (texts of both scripts, a
// PDF, a picture, an empty file, one that is no document, one that fails, a
// folder that cannot be listed, a duplicate candidate) stores the same
// catalog and block search file, row for row and in rowid order, with the
// same events and error lines, as the walk without workers; what is
// prepared and not yet handed over stays within its bound; and a run
// cancelled while its workers prepare leaves the live index as it was.
#include "knowledge_index/files_prepared_ahead.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <regex>
#include <thread>

#include "app_state/workspace.h"
#include "core/cancel_scope.h"
#include "document_parse/document_fixtures.h"
#include "document_parse/pdf_fixtures.h"
#include "helpers/sqlite_connection.h"
#include "knowledge_index/block_search_index.h"
#include "knowledge_index/catalog_connection.h"
#include "knowledge_index/index_run_staging.h"
#include "knowledge_index/indexer_runs.h"
#include "knowledge_index/schema.h"
#include "knowledge_index/source_file_indexing.h"
#include "support/document_sources.h"
#include "support/recording_sink.h"
#include "support/file_modes_honoured.h"
#include "support/temp_env.h"
#include "support/test_pictures.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

using testing::write_file;

using testing::FileModesHonoured;


// Text of `lines` lines mixing both scripts, seeded by `n`.
std::string mixed_text(int n, int lines) {
  static const char* const kWords[] = {"river",  "法律",   "ledger",     "第一条", "quartz", "合同", "meadow", "规定。",
                                       "Zephyr", "内容！", "paragraph.", "数据",   "orbit;", "条款", "window?"};
  std::string out = "# Title " + std::to_string(n) + "\n\n";
  uint32_t seed = static_cast<uint32_t>(n) * 2654435761u + 7;
  for (int line = 0; line < lines; ++line) {
    const int words = 3 + static_cast<int>((seed >> 7) % 12);
    for (int w = 0; w < words; ++w) {
      seed = seed * 1664525u + 1013904223u;
      out += kWords[(seed >> 9) % std::size(kWords)];
      out += ' ';
    }
    out += line % 9 == 8 ? "\n\n" : "\n";
  }
  return out;
}

// Until every worker has stopped for lack of room or of files.
void wait_until_workers_stopped(const ScopedPreparedAheadLimits& limits) {
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (limits.workers_running() > 0 && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::string quoted_column(const SqliteStatement& s, int column) {
  switch (s.column_type(column)) {
    case SqliteType::Null: return "NULL";
    case SqliteType::Integer: return std::to_string(s.lenient_integer(column));
    case SqliteType::Real: return std::to_string(s.lenient_real(column));
    case SqliteType::Blob: {
      const std::string_view bytes = s.blob_view(column);
      static const char* const kDigits = "0123456789abcdef";
      std::string hex = "x'";
      for (unsigned char byte : bytes) {
        hex += kDigits[byte >> 4];
        hex += kDigits[byte & 15];
      }
      return hex + "'";
    }
    default: return "'" + s.lenient_text(column) + "'";
  }
}

std::vector<std::string> query_rows(SqliteConnection& db, const std::string& sql) {
  std::vector<std::string> out;
  SqliteStatement stmt(db, sql);
  EXPECT_TRUE(stmt.prepared().ok()) << sql;
  while (stmt.step().value_or(false)) {
    std::string line;
    for (int c = 0; c < stmt.column_count(); ++c) line += quoted_column(stmt, c) + "|";
    out.push_back(std::move(line));
  }
  return out;
}

// Every ordinary table (a full-text table through its shadow tables), each
// row's columns quoted, in rowid order; this run's time stamps masked.
std::vector<std::string> dump_tables(const fs::path& file) {
  auto opened = open_database_file(file, {.read_only = true});
  EXPECT_TRUE(opened.ok()) << file;
  std::vector<std::string> out;
  if (!opened.ok()) return out;
  SqliteConnection& db = *opened;
  static const std::regex kMillis("1[0-9]{12}");
  for (const std::string& entry : query_rows(db,
                                             "SELECT name, sql LIKE '%WITHOUT ROWID%' FROM sqlite_master "
                                             "WHERE type = 'table' AND sql NOT LIKE 'CREATE VIRTUAL%' ORDER BY name")) {
    // "'<name>'|<0 or 1>|"
    const size_t bar = entry.find("'|");
    const std::string name = entry.substr(1, bar - 1);
    const bool without_rowid = entry.substr(bar + 2, 1) == "1";
    out.push_back("table " + name);
    for (std::string& row : query_rows(db, "SELECT * FROM \"" + name + "\"" + (without_rowid ? "" : " ORDER BY rowid")))
      out.push_back(std::regex_replace(row, kMillis, "<ms>"));
  }
  return out;
}

class PreparedAheadTest : public ::testing::Test {
 protected:
  void SetUp() override {
    state = testing::make_test_app_state(env, Json::object());
    knowledge = workspace_root(*state).value() / "knowledge";
    fs::create_directories(knowledge);
  }

  void register_sources(const std::vector<std::pair<std::string, fs::path>>& sources) {
    testing::register_document_sources(*state, knowledge, sources);
  }

  // Two sources of mixed files; the folder "closed" cannot be listed.
  void write_mixed_sources() {
    const fs::path a = env.root() / "library";
    const fs::path b = env.root() / "second";
    for (int i = 0; i < 48; ++i) {
      static const char* const kExtensions[] = {".md", ".txt", ".csv", ".json", ".html", ""};
      const fs::path folder = a / ("part" + std::to_string(i % 5)) / (i % 2 ? "deep" : "");
      write_file(folder / ("doc" + std::to_string(i) + kExtensions[i % 6]), mixed_text(i, 5 + (i * 37) % 180));
    }
    write_file(a / "empty.md", "");
    write_file(a / "blank.txt", "\n\n   \n");
    write_file(a / "not-text.txt", std::string("\xff\xfe\x00\x01 binary", 10));
    write_file(a / "damaged.docx", "this is no zip archive");
    write_file(a / "closed" / "hidden.md", "behind a closed folder\n");
    fs::permissions(a / "closed", fs::perms::none);
    testing::write_shape_pdf(a / "paper.pdf", 2, true);
    testing::write_png(a / "pictures" / "scan.png", 20, 10);
    fs::create_symlink(a / "pictures" / "scan.png", a / "scan-again.png");  // the same candidate twice
    write_file(a / "long.md", mixed_text(99, 3000));
    for (int i = 0; i < 12; ++i) write_file(b / ("note" + std::to_string(i) + ".md"), mixed_text(100 + i, 20 + i));
    register_sources({{"lib", a}, {"two", b}});
  }

  // Every table of a database, each row's columns quoted, in rowid order
  // (the time stamps of this run masked).
  static std::vector<std::string> dump_database(const fs::path& file) { return dump_tables(file); }

  fs::path catalog_file() { return knowledge_index_root(*state).value() / kKnowledgeCatalogFileName; }
  fs::path search_file() {
    return knowledge_index_root(*state).value() / kBlockSearchFolderName / kBlockSearchFileName;
  }

  struct RunRecord {
    std::vector<std::string> catalog, search, events;
    std::string error_lines;
  };

  // A new catalog indexed from scratch with the given limits.
  RunRecord rebuild_from_scratch(PreparedAheadLimits limits) {
    std::error_code ec;
    wait_for_log_checkpoints();  // a log copy beside keeps its own connection
    drop_pooled_catalog_connections(knowledge_index_root(*state).value());
    fs::remove_all(knowledge_index_root(*state).value(), ec);
    return rebuild(limits, [&] {
      Status built = rebuild_knowledge_index(*state, true);
      EXPECT_TRUE(built.ok()) << built.error();
    });
  }

  // What `run` (a rebuild) leaves, its events and error lines.
  RunRecord rebuild(PreparedAheadLimits limits, const std::function<void()>& run) {
    sink->clear();
    RunRecord record;
    ::testing::internal::CaptureStderr();
    {
      ScopedPreparedAheadLimits scoped(limits);
      FileModesHonoured modes;  // the walk's thread lists the folders
      run();
    }
    drop_pooled_catalog_connections(knowledge_index_root(*state).value());
    record.error_lines = std::regex_replace(::testing::internal::GetCapturedStderr(), std::regex("1[0-9]{12}"), "<ms>");
    record.catalog = dump_database(catalog_file());
    record.search = dump_database(search_file());
    for (const auto& event : sink->events())
      record.events.push_back(event.name + " " +
                              std::regex_replace(event.payload_text, std::regex("1[0-9]{12}"), "<ms>"));
    return record;
  }

  testing::TempEnv env;
  testing::ScopedRecordingSink sink;
  std::unique_ptr<AppState> state;
  fs::path knowledge;
};

TEST_F(PreparedAheadTest, ARebuildWithWorkersStoresWhatTheWalkAloneStores) {
  write_mixed_sources();
  const RunRecord alone = rebuild_from_scratch({0, kPreparedAheadBytes, kPreparedAheadFiles});
  ScopedPreparedAheadLimits counting({4, kPreparedAheadBytes, kPreparedAheadFiles});
  const RunRecord ahead = rebuild_from_scratch({4, kPreparedAheadBytes, kPreparedAheadFiles});
  // Small limits: files are dropped for the writer and taken by it midway.
  const RunRecord tight = rebuild_from_scratch({3, 24 << 10, 4});
  fs::permissions(env.root() / "library" / "closed", fs::perms::owner_all);

  ASSERT_GT(alone.catalog.size(), 400u);
  EXPECT_NE(std::find(alone.catalog.begin(), alone.catalog.end(), "table knowledge_index_errors"), alone.catalog.end());
  EXPECT_NE(alone.error_lines.find("skipped " + (env.root() / "library" / "damaged.docx").string()), std::string::npos)
      << alone.error_lines;
  EXPECT_NE(alone.error_lines.find("skipped " + (env.root() / "library" / "closed").string()), std::string::npos)
      << alone.error_lines;
  EXPECT_NE(alone.error_lines.find("skipped_duplicate_candidate"), std::string::npos) << alone.error_lines;
  for (const RunRecord* run : {&ahead, &tight}) {
    EXPECT_EQ(run->catalog, alone.catalog);
    EXPECT_EQ(run->search, alone.search);
    EXPECT_EQ(run->events, alone.events);
    EXPECT_EQ(run->error_lines, alone.error_lines);
  }
  EXPECT_GT(counting.files_prepared_ahead(), 0u);  // the workers did prepare files
}

// The rows a run stages are written on a thread of their own while the walk
// goes on: a first run and a run over changed files store what staging on
// the walk's own thread stores, row for row; and a run whose staging fails
// leaves the catalog and the search file as that run leaves them: the live
// index is kept, and no error the walk met is recorded.
TEST_F(PreparedAheadTest, RowsStagedOnTheirOwnThreadAreWhatTheWalksThreadStages) {
  write_mixed_sources();
  const fs::path library = env.root() / "library", second = env.root() / "second";
  const PreparedAheadLimits limits{4, kPreparedAheadBytes, kPreparedAheadFiles};
  auto change_files = [&](bool changed) {
    std::error_code ec;
    if (changed) {
      write_file(library / "part3" / "deep" / "doc3.json", mixed_text(703, 50));
      fs::remove(library / "part0" / "deep" / "doc5", ec);
      write_file(second / "added.md", mixed_text(704, 90));
      write_file(second / "broken.docx", "no archive either");
    } else {
      write_file(library / "part3" / "deep" / "doc3.json", mixed_text(3, 5 + (3 * 37) % 180));
      write_file(library / "part0" / "deep" / "doc5", mixed_text(5, 5 + (5 * 37) % 180));
      fs::remove(second / "added.md", ec);
      fs::remove(second / "broken.docx", ec);
    }
  };
  // The first block staged (the walk stores at least one of its two
  // pictures after it, whatever the file system's order), and the first
  // block of the new file in the last folder walked (only the end of the
  // walk meets its failure).
  const std::vector<std::string> failing_blocks = {"", "added.md#0"};
  struct Runs {
    RunRecord first, changed;
    std::vector<RunRecord> failed;
    std::vector<std::string> failures;
  };
  auto runs_with = [&](bool on_walks_thread) {
    change_files(false);
    Runs out;
    {
      ScopedStagingForTests staging(on_walks_thread);
      out.first = rebuild_from_scratch(limits);
    }
    change_files(true);
    for (const std::string& block : failing_blocks) {
      out.failed.push_back(rebuild(limits, [&] {
        ScopedStagingForTests staging(on_walks_thread, block);
        Status built = rebuild_knowledge_index(*state, true);
        EXPECT_FALSE(built.ok()) << block;
        out.failures.push_back(built.ok() ? std::string() : built.error());
      }));
    }
    out.changed = rebuild(limits, [&] {
      ScopedStagingForTests staging(on_walks_thread);
      Status built = rebuild_knowledge_index(*state, true);
      EXPECT_TRUE(built.ok()) << built.error();
    });
    return out;
  };
  const Runs walks_thread = runs_with(true);
  const Runs own_thread = runs_with(false);
  fs::permissions(library / "closed", fs::perms::owner_all);

  ASSERT_GT(walks_thread.first.catalog.size(), 400u);
  ASSERT_EQ(walks_thread.failed.size(), failing_blocks.size());
  EXPECT_NE(walks_thread.changed.catalog, walks_thread.first.catalog);
  const std::string broken = "'" + (second / "broken.docx").string() + "'";
  auto mentions = [](const std::vector<std::string>& rows, const std::string& text) {
    return std::any_of(rows.begin(), rows.end(), [&](const std::string& row) { return row.find(text) != row.npos; });
  };
  EXPECT_TRUE(mentions(walks_thread.changed.catalog, broken));
  EXPECT_EQ(own_thread.failures, walks_thread.failures);
  for (size_t i = 0; i < failing_blocks.size(); ++i) {
    SCOPED_TRACE(failing_blocks[i]);
    EXPECT_EQ(walks_thread.failures[i], kStagingFailureForTests);
    // The live search index is kept, and no error the walk met is recorded.
    EXPECT_EQ(walks_thread.failed[i].search, walks_thread.first.search);
    EXPECT_FALSE(mentions(walks_thread.failed[i].catalog, broken));
    EXPECT_EQ(own_thread.failed[i].catalog, walks_thread.failed[i].catalog);
    EXPECT_EQ(own_thread.failed[i].search, walks_thread.failed[i].search);
    EXPECT_EQ(own_thread.failed[i].events, walks_thread.failed[i].events);
  }
  for (auto part : {&Runs::first, &Runs::changed}) {
    EXPECT_EQ((own_thread.*part).catalog, (walks_thread.*part).catalog);
    EXPECT_EQ((own_thread.*part).search, (walks_thread.*part).search);
    EXPECT_EQ((own_thread.*part).events, (walks_thread.*part).events);
  }
  EXPECT_EQ(own_thread.first.error_lines, walks_thread.first.error_lines);
  EXPECT_EQ(own_thread.changed.error_lines, walks_thread.changed.error_lines);
}

// The bytes held for the writer: a sink that stops at its first row until
// the workers have ended sees them stop at the bound, and without a bound
// (the contrast) take the whole folder.
TEST_F(PreparedAheadTest, WhatIsPreparedAheadStaysWithinItsBound) {
  const fs::path folder = env.root() / "many";
  for (int i = 0; i < 40; ++i) write_file(folder / ("f" + std::to_string(i) + ".md"), mixed_text(i, 120));
  constexpr size_t kBound = size_t{256} << 10;
  auto peak_with = [&](size_t bound) {
    ScopedPreparedAheadLimits limits({4, bound, 512});
    bool waited = false;
    IndexedFileSink sink{[&](CanonicalDocumentRow&&) -> Status {
                           if (!std::exchange(waited, true)) wait_until_workers_stopped(limits);
                           return {};
                         },
                         [](DocumentBlockRecord&&) -> Status { return {}; }};
    Status walked = walk_document_source(*state, "many", "Many", folder, "1", true, nullptr, sink);
    EXPECT_TRUE(walked.ok()) << walked.error();
    return std::pair{limits.peak_held_bytes(), limits.files_prepared_ahead()};
  };
  const auto [bounded, bounded_files] = peak_with(kBound);
  const auto [unbounded, unbounded_files] = peak_with(size_t{1} << 40);
  // One file (the writer's next) may come on top of the bound; each is far
  // below 64 KiB prepared.
  EXPECT_LE(bounded, kBound + (size_t{64} << 10));
  EXPECT_GT(bounded_files, 1u);
  EXPECT_GT(unbounded, 4 * kBound);
  EXPECT_GE(unbounded_files, 38u);
}

// Text of `paragraphs` short paragraphs: many blocks for few bytes, so its
// prepared form (each block with its vector and anchors) is many times its size.
std::string short_paragraphs(int n, int paragraphs) {
  std::string out = "# Notes " + std::to_string(n) + "\n\n";
  for (int p = 0; p < paragraphs; ++p) out += "Item " + std::to_string(p) + " river ledger 合同 quartz.\n\n";
  return out;
}

// A folder of alike files whose prepared form is larger than its estimate,
// the writer waiting at every file until the workers have stopped (so they
// fill what the bound allows each time): past the first files prepared, a
// file a worker takes fits once prepared, and is not dropped for the writer
// to read, parse and cut again.
TEST_F(PreparedAheadTest, AlikeFilesPreparedAheadAreNotPreparedTwice) {
  const fs::path folder = env.root() / "alike";
  constexpr int kFiles = 60;
  for (int i = 0; i < kFiles; ++i) write_file(folder / ("f" + std::to_string(i) + ".md"), short_paragraphs(i, 80));
  constexpr size_t kThreads = 4;
  ScopedPreparedAheadLimits limits({kThreads, size_t{256} << 10, 512});
  int rows = 0;
  IndexedFileSink sink{[&](CanonicalDocumentRow&&) -> Status {
                         ++rows;
                         wait_until_workers_stopped(limits);
                         return {};
                       },
                       [](DocumentBlockRecord&&) -> Status { return {}; }};
  Status walked = walk_document_source(*state, "alike", "Alike", folder, "1", true, nullptr, sink);
  ASSERT_TRUE(walked.ok()) << walked.error();
  EXPECT_EQ(rows, kFiles);
  EXPECT_GT(limits.files_prepared_ahead(), size_t{kFiles / 2});
  // Only files taken before any came back prepared may be dropped.
  EXPECT_LE(limits.files_dropped(), kThreads);
}

TEST_F(PreparedAheadTest, ARunCancelledWhileItsWorkersPrepareLeavesTheLiveIndex) {
  const fs::path folder = env.root() / "library";
  for (int i = 0; i < 30; ++i) write_file(folder / ("doc" + std::to_string(i) + ".md"), mixed_text(i, 40));
  register_sources({{"lib", folder}});
  ASSERT_TRUE(rebuild_knowledge_index(*state, true).ok());
  drop_pooled_catalog_connections(knowledge_index_root(*state).value());
  const std::vector<std::string> catalog = dump_database(catalog_file());
  const std::vector<std::string> search = dump_database(search_file());

  for (int i = 0; i < 300; ++i) write_file(folder / ("new" + std::to_string(i) + ".md"), mixed_text(500 + i, 40));
  std::atomic<bool> stop{false};
  std::atomic<int> prepared{0};
  ScopedPreparedAheadLimits limits({4, kPreparedAheadBytes, kPreparedAheadFiles}, [&] {
    if (++prepared == 5) stop = true;  // the walk has files left: it cannot have ended
  });
  Status cancelled = [&] {
    CancelScope scope(&stop);
    return rebuild_knowledge_index(*state, true);
  }();
  ASSERT_FALSE(cancelled.ok());
  EXPECT_EQ(cancelled.error(), kWorkStoppedText);
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (limits.workers_running() > 0 && std::chrono::steady_clock::now() < give_up)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(limits.workers_running(), 0u);
  drop_pooled_catalog_connections(knowledge_index_root(*state).value());
  EXPECT_EQ(dump_database(catalog_file()), catalog);
  EXPECT_EQ(dump_database(search_file()), search);
  for (const auto& entry : fs::directory_iterator(search_file().parent_path()))
    EXPECT_EQ(entry.path().filename(), kBlockSearchFileName) << "left: " << entry.path();
}

}  // namespace
}  // namespace zarvo
