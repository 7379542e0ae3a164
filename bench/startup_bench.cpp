// Start-up and the legacy database reader: reading 100,000 legacy chat
// messages as JSON rows against SQLite's own select of the same columns (the
// floor), also from a database with a write-ahead log (read from a private
// copy); and start-up before the window on a store of 10,000 sessions against
// loading that store alone.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "bench_stores.h"
#include "app_state/app_store.h"
#include "app_state/store_load.h"
#include "app_state/store_save.h"
#include "helpers/sqlite_statement.h"
#include "legacy_import/legacy_db_reader.h"
#include "startup/prepare_app_startup.h"

namespace zarvo {
namespace {

namespace fs = std::filesystem;

constexpr int kLegacyMessages = 100000;

fs::path bench_root() {
  static fs::path root = [] {
    fs::path dir = fs::temp_directory_path() / "zarvo-startup-bench";
    fs::remove_all(dir);
    fs::create_directories(dir / "home" / ".config" / "Zarvo");
    ::setenv("HOME", (dir / "home").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (dir / "home" / ".config").c_str(), 1);
    return dir;
  }();
  return root;
}

void exec_sql(SqliteConnection& db, const char* sql) { (void)db.exec(sql); }

// The earlier build's message table with 100,000 rows; `wal` leaves the rows
// in the write-ahead log of a connection that stays open.
fs::path legacy_db(bool wal) {
  fs::path path = bench_root() / (wal ? "wal" : "plain") / "zarvo.db";
  if (fs::exists(path)) return path;
  fs::create_directories(path.parent_path());
  SqliteConnection db = open_database_file(path).value();
  if (wal) exec_sql(db, "pragma journal_mode=wal; pragma wal_autocheckpoint=0;");
  exec_sql(db, "create table chat_messages (id text, session_id text, role text, content text, timestamp integer);");
  exec_sql(db, "begin;");
  SqliteStatement insert(db, "insert into chat_messages values (?, ?, ?, ?, ?);");
  for (int i = 0; i < kLegacyMessages; ++i) {
    std::string id = "message-" + std::to_string(i);
    std::string session = "session-" + std::to_string(i / 20);
    insert.bind(1, id).bind(2, session).bind(3, i % 2 ? "assistant" : "user");
    insert.bind(4, "这是一条用于基准测试的旧版消息，带有一些英文 words and numbers 12345.");
    (void)insert.bind(5, int64_t{1700000000000LL + i}).run();
  }
  exec_sql(db, "commit;");
  // The WAL connection is left open for the process's life, as the earlier
  // build's would be.
  if (wal) new SqliteConnection(std::move(db));
  return path;
}

const std::vector<LegacyColumnSpec>& message_specs() {
  static const std::vector<LegacyColumnSpec> specs = {
      {LegacyColumnKind::Plain, "", "id", "id", "''"},
      {LegacyColumnKind::Plain, "", "session_id", "session_id", "''"},
      {LegacyColumnKind::Coalesce, "'assistant'", "role", "role", "'assistant'"},
      {LegacyColumnKind::Coalesce, "''", "content", "content", "''"},
      {LegacyColumnKind::Plain, "", "timestamp", "timestamp", "0"},
  };
  return specs;
}

void read_legacy_messages(benchmark::State& state, bool wal) {
  fs::path db = legacy_db(wal);
  for (auto _ : state) {
    auto rows = select_legacy_rows(db, "chat_messages", message_specs(), LegacyOrder{"timestamp", "asc"});
    if (!rows.ok() || rows->size() != kLegacyMessages) state.SkipWithError("legacy select failed");
    benchmark::DoNotOptimize(rows);
  }
  state.SetItemsProcessed(state.iterations() * kLegacyMessages);
}

void BM_LegacySelectMessages(benchmark::State& state) { read_legacy_messages(state, false); }
BENCHMARK(BM_LegacySelectMessages)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_LegacySelectMessagesWal(benchmark::State& state) { read_legacy_messages(state, true); }
BENCHMARK(BM_LegacySelectMessagesWal)->Unit(benchmark::kMillisecond)->Iterations(5);

// SQLite stepping the rows of `sql`, every column read as text.
void sqlite_select(benchmark::State& state, const char* sql, int columns) {
  fs::path db_path = legacy_db(false);
  for (auto _ : state) {
    SqliteConnection db = open_database_file(db_path, {.read_only = true}).value();
    SqliteStatement select(db, sql);
    size_t bytes = 0, rows = 0;
    while (select.step().value_or(false)) {
      for (int c = 0; c < columns; ++c) bytes += select.lenient_text_view(c).value_or(std::string_view()).size();
      ++rows;
    }
    if (rows != kLegacyMessages) state.SkipWithError("sqlite select failed");
    benchmark::DoNotOptimize(bytes);
  }
  state.SetItemsProcessed(state.iterations() * kLegacyMessages);
}

// The floor: SQLite's own select of the same rows and columns.
void BM_SqliteSelectMessages(benchmark::State& state) {
  sqlite_select(state, "select id, session_id, role, content, timestamp from chat_messages order by timestamp asc;", 5);
}
BENCHMARK(BM_SqliteSelectMessages)->Unit(benchmark::kMillisecond)->Iterations(5);

// SQLite building the JSON text of each row (the reader's statement), not parsed.
void BM_SqliteSelectMessagesAsJsonText(benchmark::State& state) {
  sqlite_select(state,
                "select json_object('id', \"id\", 'session_id', \"session_id\", 'role', coalesce(\"role\", "
                "'assistant'), 'content', coalesce(\"content\", ''), 'timestamp', \"timestamp\") from "
                "\"chat_messages\" order by \"timestamp\" asc;",
                1);
}
BENCHMARK(BM_SqliteSelectMessagesAsJsonText)->Unit(benchmark::kMillisecond)->Iterations(5);

fs::path big_store_path() {
  fs::path path = bench_root() / "home" / ".config" / "Zarvo" / "zarvo-state.json";
  if (fs::exists(path)) return path;
  AppStore s = store_with_sessions(10000, 20);
  (void)persist_app_store(path, s);
  return path;
}

void BM_PrepareAppStartup(benchmark::State& state) {
  fs::path path = big_store_path();
  for (auto _ : state) benchmark::DoNotOptimize(prepare_app_startup_at(path).store.get());
}
BENCHMARK(BM_PrepareAppStartup)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_LoadAppStoreAlone(benchmark::State& state) {
  fs::path path = big_store_path();
  for (auto _ : state) benchmark::DoNotOptimize(load_app_store(path).chat_sessions.size());
}
BENCHMARK(BM_LoadAppStoreAlone)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace zarvo
