// Opening, creating and migrating the media job database, and its row readers.
#include "media_runtime/media_job_db.h"

#include <array>
#include <chrono>
#include <system_error>
#include <thread>

#include "app_state/workspace.h"
#include "helpers/error_text.h"
#include "json/json_parse.h"
#include "media_runtime/media_job_rows.h"
#include "helpers/sqlite_statement.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr int kBusyTimeoutMs = 5000;

constexpr const char* kSchemaBatch =
    "CREATE TABLE IF NOT EXISTS media_jobs ("
    "job_id TEXT PRIMARY KEY,"
    "kind TEXT NOT NULL,"
    "source TEXT NOT NULL,"
    "queue_mode TEXT NOT NULL DEFAULT 'ai_generation',"
    "priority TEXT NOT NULL,"
    "status TEXT NOT NULL,"
    "provider_key TEXT NOT NULL,"
    "provider_model TEXT,"
    "request_json TEXT NOT NULL,"
    "result_json TEXT,"
    "project_id TEXT,"
    "manuscript_path TEXT,"
    "video_project_path TEXT,"
    "owner_session_id TEXT,"
    "current_attempt_no INTEGER NOT NULL DEFAULT 1,"
    "cancel_reason TEXT,"
    "created_at TEXT NOT NULL,"
    "updated_at TEXT NOT NULL,"
    "completed_at TEXT);"
    "CREATE INDEX IF NOT EXISTS idx_media_jobs_status_priority_created "
    "ON media_jobs(status, priority, created_at, job_id);"
    "CREATE TABLE IF NOT EXISTS media_job_attempts ("
    "attempt_id TEXT PRIMARY KEY,"
    "job_id TEXT NOT NULL,"
    "attempt_no INTEGER NOT NULL,"
    "status TEXT NOT NULL,"
    "provider_task_id TEXT,"
    "provider_status_url TEXT,"
    "idempotency_key TEXT NOT NULL,"
    "lease_owner TEXT,"
    "lease_expires_at INTEGER,"
    "next_poll_at INTEGER,"
    "retry_not_before_at INTEGER,"
    "last_error TEXT,"
    "response_json TEXT,"
    "created_at TEXT NOT NULL,"
    "updated_at TEXT NOT NULL,"
    "UNIQUE(job_id, attempt_no));"
    "CREATE INDEX IF NOT EXISTS idx_media_job_attempts_job_attempt ON "
    "media_job_attempts(job_id, attempt_no);"
    "CREATE INDEX IF NOT EXISTS idx_media_job_attempts_due_poll ON "
    "media_job_attempts(next_poll_at, status, job_id);"
    "CREATE TABLE IF NOT EXISTS media_job_artifacts ("
    "artifact_id TEXT PRIMARY KEY,"
    "job_id TEXT NOT NULL,"
    "kind TEXT NOT NULL,"
    "relative_path TEXT,"
    "absolute_path TEXT,"
    "mime_type TEXT,"
    "preview_url TEXT,"
    "metadata_json TEXT,"
    "created_at TEXT NOT NULL);"
    "CREATE INDEX IF NOT EXISTS idx_media_job_artifacts_job ON "
    "media_job_artifacts(job_id, created_at, artifact_id);"
    "CREATE TABLE IF NOT EXISTS media_job_events ("
    "event_id TEXT PRIMARY KEY,"
    "job_id TEXT NOT NULL,"
    "attempt_id TEXT,"
    "event_type TEXT NOT NULL,"
    "message TEXT NOT NULL,"
    "payload_json TEXT,"
    "created_at TEXT NOT NULL);"
    "CREATE INDEX IF NOT EXISTS idx_media_job_events_job_created ON "
    "media_job_events(job_id, created_at, event_id);";

constexpr const char* kLateIndexes =
    "CREATE INDEX IF NOT EXISTS idx_media_jobs_archived_updated ON "
    "media_jobs(archived_at, updated_at, job_id);"
    "CREATE INDEX IF NOT EXISTS "
    "idx_media_jobs_queue_mode_status_priority_created "
    "ON media_jobs(queue_mode, status, priority, created_at, job_id);"
    "CREATE INDEX IF NOT EXISTS idx_media_jobs_queue_mode_archived_updated "
    "ON media_jobs(queue_mode, archived_at, updated_at, job_id);";

Result<bool> has_job_column(SqliteConnection& db, std::string_view column) {
  SqliteStatement pragma(db, "PRAGMA table_info(media_jobs)");
  while (true) {
    ZARVO_TRY_ASSIGN(bool row, pragma.step());
    if (!row) return false;
    ZARVO_TRY_ASSIGN(std::string name, pragma.text("name"));
    if (name == column) return true;
  }
}

// The queue-mode column and its back-fill (inside the schema transaction: a
// kill between them leaves neither, so the next open does both).
Status add_queue_mode_column(SqliteConnection& db) {
  ZARVO_TRY_ASSIGN(bool present, has_job_column(db, "queue_mode"));
  if (present) return {};
  ZARVO_TRY_STATUS(sqlite_exec(db,
                               "ALTER TABLE media_jobs ADD COLUMN queue_mode TEXT NOT "
                               "NULL DEFAULT 'ai_generation'"));
  return sqlite_exec(db,
                     "UPDATE media_jobs SET queue_mode = CASE WHEN source "
                     "= 'generation_studio' AND "
                     "owner_session_id IS NULL THEN 'free_creation' ELSE "
                     "'ai_generation' END");
}

// The schema's one step: the tables, the columns an older file lacks and
// the indexes over them.
Status create_media_job_schema(SqliteConnection& db) {
  ZARVO_TRY_STATUS(sqlite_exec(db, kSchemaBatch));
  for (auto [column, alter] : {std::pair{"archived_at", "ALTER TABLE media_jobs ADD COLUMN archived_at TEXT"},
                               std::pair{"archive_reason", "ALTER TABLE media_jobs ADD COLUMN archive_reason TEXT"}}) {
    ZARVO_TRY_ASSIGN(bool present, has_job_column(db, column));
    if (!present) ZARVO_TRY_STATUS(sqlite_exec(db, alter));
  }
  ZARVO_TRY_STATUS(add_queue_mode_column(db));
  return sqlite_exec(db, kLateIndexes);
}

// The schema step in one write transaction: concurrent first opens of a new
// or older database (threads or processes) wait for each other instead of
// adding the same column twice; the queue-mode column and its back-fill
// land together.
Status migrate_once(SqliteConnection& db) {
  static const std::array<SqliteSchemaStep, 1> steps{create_media_job_schema};
  ZARVO_TRY_ASSIGN(int64_t version, read_user_version(db));
  if (version >= static_cast<int64_t>(steps.size())) return {};
  ZARVO_TRY_STATUS(sqlite_exec(db, "PRAGMA journal_mode = WAL"));
  return run_schema_steps(db, steps);
}

// SQLite answers "database is locked" without waiting while another
// connection turns the file to write-ahead logging or recovers its log: the
// step is tried again within the busy wait.
Status migrate(SqliteConnection& db) {
  auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
  while (true) {
    Status done = migrate_once(db);
    bool busy = last_sqlite_failure(db) == SqliteFailure::Busy || failed_with(done, ErrorKind::Busy);
    if (done.ok() || !busy || std::chrono::steady_clock::now() >= until) return done;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
}

}  // namespace

Result<HeldFolder> held_media_runtime_folder(const AppState& state) {
  // Reading the root fills the state's root cache on first use; nothing else
  // changes.
  return held_workspace_folder(const_cast<AppState&>(state), ".zarvo/media-runtime");
}

Result<fs::path> media_runtime_dir(const AppState& state) {
  ZARVO_TRY_ASSIGN(HeldFolder runtime, held_media_runtime_folder(state));
  return runtime.path();
}

Result<std::shared_ptr<SqliteConnection>> open_media_jobs_db_in(const HeldFolder& folder, std::string_view file) {
  static const SqliteFileSetup setup{.connection_sql = "PRAGMA synchronous = NORMAL", .migrate = migrate};
  ZARVO_TRY_ASSIGN(SqliteConnection db, lease_database_beneath(folder, file, setup));
  return std::make_shared<SqliteConnection>(std::move(db));
}

Result<std::shared_ptr<SqliteConnection>> open_media_jobs_db(const AppState& state) {
  ZARVO_TRY_ASSIGN(HeldFolder runtime, held_media_runtime_folder(state));
  return open_media_jobs_db_in(runtime);
}

std::string json_value_to_text(const Json& value) { return json_compact_text(value); }

std::optional<Json> parse_json_column(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  auto parsed = parse_bounded_json(*text);
  if (!parsed.ok() || parsed->is_null()) return std::nullopt;
  return std::move(parsed).value();
}

Result<std::optional<MediaJobRecord>> load_media_job_row(SqliteConnection& db, std::string_view job_id) {
  ZARVO_TRY_ASSIGN(BorrowedStatement job_query_kept,
                   BorrowedStatement::borrow(db, "SELECT * FROM media_jobs WHERE job_id = ?1"));
  SqliteStatement& job_query = *job_query_kept;
  job_query.bind(1, job_id);
  ZARVO_TRY_ASSIGN(bool found, job_query.step());
  if (!found) return std::optional<MediaJobRecord>{};
  MediaJobRecord record;
  ZARVO_TRY_ASSIGN(record.job, read_media_job_row(job_query, ""));
  ZARVO_TRY_ASSIGN(BorrowedStatement attempt_query_kept,
                   BorrowedStatement::borrow(db,
                                             "SELECT * FROM media_job_attempts WHERE job_id = ?1 AND attempt_no = ?2"));
  SqliteStatement& attempt_query = *attempt_query_kept;
  attempt_query.bind(1, job_id).bind(2, record.job.current_attempt_no);
  ZARVO_TRY_ASSIGN(bool has_attempt, attempt_query.step());
  if (!has_attempt) return Error{"attempt missing for job " + std::string(job_id)};
  ZARVO_TRY_ASSIGN(record.attempt, read_media_attempt_row(attempt_query, ""));
  return std::optional<MediaJobRecord>{std::move(record)};
}

Result<std::vector<MediaJobArtifactRow>> list_media_job_artifacts(SqliteConnection& db, std::string_view job_id) {
  ZARVO_TRY_ASSIGN(BorrowedStatement query_kept,
                   BorrowedStatement::borrow(db,
                                             "SELECT * FROM media_job_artifacts WHERE job_id "
                                             "= ?1 ORDER BY created_at ASC, artifact_id ASC"));
  SqliteStatement& query = *query_kept;
  query.bind(1, job_id);
  std::vector<MediaJobArtifactRow> rows;
  while (true) {
    ZARVO_TRY_ASSIGN(bool row, query.step());
    if (!row) break;
    ZARVO_TRY_ASSIGN(MediaJobArtifactRow artifact, read_media_artifact_row(query));
    rows.push_back(std::move(artifact));
  }
  return rows;
}

Result<int64_t> count_media_job_artifacts(SqliteConnection& db, std::string_view job_id) {
  ZARVO_TRY_ASSIGN(BorrowedStatement query_kept,
                   BorrowedStatement::borrow(db,
                                             "SELECT COUNT(*) AS count FROM media_job_artifacts WHERE job_id = ?1"));
  SqliteStatement& query = *query_kept;
  query.bind(1, job_id);
  ZARVO_TRY_ASSIGN(bool row, query.step());
  if (!row) return int64_t{0};
  return query.integer("count");
}

}  // namespace zarvo
