// The knowledge index's connections over the SQLite layer.
#include "knowledge_index/catalog_connection.h"

#include <string>

namespace zarvo {

namespace {

const SqliteFileSetup& catalog_setup() {
  // Commits as the schema sets them (in its write-ahead log a commit is safe
  // from a killed process without a sync of its own; the checkpoint syncs),
  // set once as each connection opens: a pooled connection keeps it.
  static const std::string settings =
      "PRAGMA synchronous = NORMAL; PRAGMA journal_size_limit = " + std::to_string(kCatalogLogKeptBytes);
  // A commit that leaves much of the log to copy into the file leaves it to
  // a task beside it (a full run's replace commits a gigabyte of log).
  static const SqliteFileSetup setup{.uri = true,
                                     .connection_sql = settings,
                                     .connection_sql_best_effort = true,
                                     .checkpoint_beside = true};
  return setup;
}

}  // namespace

Result<SqliteConnection> open_catalog_file(const std::filesystem::path& path) {
  return open_database_file(path, catalog_setup());
}

Result<SqliteConnection> open_catalog_beneath(const HeldFolder& folder, std::string_view file) {
  return open_database_beneath(folder, file, catalog_setup());
}

void empty_catalog_log(SqliteConnection& db) { request_log_checkpoint(db.file_name()); }

Result<SqliteConnection> lease_catalog_file(const std::filesystem::path& path) {
  return lease_database_file(path, catalog_setup());
}

Result<SqliteConnection> lease_catalog_beneath(const HeldFolder& folder, std::string_view file) {
  return lease_database_beneath(folder, file, catalog_setup());
}

void drop_pooled_catalog_connections(const std::filesystem::path& folder) { drop_pooled_database_connections(folder); }

uint64_t catalog_file_open_count(const std::filesystem::path& path) { return database_file_open_count(path); }

Result<SqliteStatement> prepare_statement(SqliteConnection& db, std::string_view sql) {
  return SqliteStatement::prepare(db, sql);
}

}  // namespace zarvo
