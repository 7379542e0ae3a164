// The knowledge catalog database: location, schema batch, column additions
// and the per-process memory of files already brought up to date.
#include "knowledge_index/schema.h"

#include <algorithm>
#include <array>

#include <sys/stat.h>

#include <map>
#include <mutex>
#include <optional>
#include <system_error>

#include "app_state/workspace.h"
#include "helpers/derived_database.h"
#include "helpers/error_text.h"
#include "knowledge_index/block_supplement.h"
#include "knowledge_index/index_jobs.h"

namespace zarvo {

namespace {

// Run at each ensure, before the schema steps.
constexpr const char* kFilePragmas =
    "PRAGMA journal_mode = WAL;"
    "PRAGMA synchronous = NORMAL;";

constexpr const char* kSchemaBatch =
    "CREATE TABLE IF NOT EXISTS knowledge_items ("
    "item_id TEXT PRIMARY KEY,"
    "workspace_id TEXT NOT NULL,"
    "kind TEXT NOT NULL,"
    "note_type TEXT,"
    "capture_kind TEXT,"
    "title TEXT NOT NULL,"
    "author TEXT NOT NULL DEFAULT '',"
    "author_id TEXT,"
    "author_url TEXT,"
    "site_name TEXT,"
    "source_url TEXT,"
    "folder_path TEXT,"
    "root_path TEXT,"
    "cover_url TEXT,"
    "thumbnail_url TEXT,"
    "preview_text TEXT NOT NULL DEFAULT '',"
    "scope TEXT NOT NULL DEFAULT 'workspace-shared',"
    "owner_type TEXT,"
    "owner_id TEXT,"
    "created_at TEXT NOT NULL DEFAULT '',"
    "updated_at TEXT NOT NULL DEFAULT '',"
    "language TEXT,"
    "has_video INTEGER NOT NULL DEFAULT 0,"
    "has_transcript INTEGER NOT NULL DEFAULT 0,"
    "tags_json TEXT NOT NULL DEFAULT '[]',"
    "status TEXT,"
    "item_hash TEXT NOT NULL DEFAULT '',"
    "indexed_at TEXT NOT NULL DEFAULT '',"
    "sample_files_json TEXT NOT NULL DEFAULT '[]',"
    "file_count INTEGER NOT NULL DEFAULT 0"
    ");"
    "CREATE INDEX IF NOT EXISTS idx_knowledge_items_kind_updated ON knowledge_items(kind, updated_at DESC, item_id);"
    "CREATE INDEX IF NOT EXISTS idx_knowledge_items_workspace_updated "
    "ON knowledge_items(workspace_id, updated_at DESC, item_id);"
    "CREATE TABLE IF NOT EXISTS knowledge_files ("
    "file_path TEXT PRIMARY KEY,"
    "item_id TEXT NOT NULL,"
    "size_bytes INTEGER NOT NULL,"
    "mtime_ms INTEGER NOT NULL,"
    "content_hash TEXT NOT NULL,"
    "role TEXT NOT NULL"
    ");"
    "CREATE INDEX IF NOT EXISTS idx_knowledge_files_item_id ON knowledge_files(item_id);"
    "CREATE TABLE IF NOT EXISTS knowledge_document_blocks ("
    "block_id TEXT PRIMARY KEY,"
    "document_id TEXT NOT NULL,"
    "source_id TEXT NOT NULL,"
    "source_name TEXT NOT NULL DEFAULT '',"
    "root_path TEXT NOT NULL,"
    "absolute_path TEXT NOT NULL,"
    "relative_path TEXT NOT NULL,"
    "file_extension TEXT,"
    "title TEXT,"
    "language TEXT,"
    "content_origin TEXT NOT NULL DEFAULT 'native',"
    "ocr_confidence REAL,"
    "jurisdiction TEXT,"
    "authority TEXT,"
    "authority_level INTEGER,"
    "effective_date TEXT,"
    "expiry_date TEXT,"
    "document_type TEXT,"
    "is_superseded INTEGER NOT NULL DEFAULT 0,"
    "block_index INTEGER NOT NULL,"
    "line_start INTEGER NOT NULL,"
    "line_end INTEGER NOT NULL,"
    "text TEXT NOT NULL,"
    "normalized_text TEXT NOT NULL,"
    "semantic_vector_json TEXT NOT NULL DEFAULT '[]',"
    "visual_unit_id TEXT,"
    "source_document_id TEXT,"
    "evidence_refs_json TEXT NOT NULL DEFAULT '[]',"
    "updated_at TEXT NOT NULL DEFAULT ''"
    ");"
    "CREATE INDEX IF NOT EXISTS idx_knowledge_document_blocks_source_path "
    "ON knowledge_document_blocks(source_id, relative_path, block_index);"
    "CREATE INDEX IF NOT EXISTS idx_knowledge_document_blocks_document "
    "ON knowledge_document_blocks(document_id, block_index);"
    "CREATE VIRTUAL TABLE IF NOT EXISTS knowledge_document_blocks_fts USING fts5("
    "block_id UNINDEXED,"
    "source_id UNINDEXED,"
    "title,"
    "text,"
    "normalized_text,"
    "relative_path,"
    "tokenize='unicode61'"
    ");"
    "CREATE TABLE IF NOT EXISTS knowledge_citation_anchors ("
    "anchor_id TEXT PRIMARY KEY,"
    "block_id TEXT NOT NULL,"
    "document_id TEXT NOT NULL,"
    "source_id TEXT NOT NULL,"
    "source_name TEXT NOT NULL DEFAULT '',"
    "root_path TEXT NOT NULL,"
    "absolute_path TEXT NOT NULL,"
    "relative_path TEXT NOT NULL,"
    "file_extension TEXT,"
    "title TEXT,"
    "language TEXT,"
    "page INTEGER,"
    "block_type TEXT NOT NULL DEFAULT '',"
    "section_path_json TEXT NOT NULL DEFAULT '[]',"
    "char_start INTEGER NOT NULL,"
    "char_end INTEGER NOT NULL,"
    "line_start INTEGER NOT NULL,"
    "line_end INTEGER NOT NULL,"
    "quote_text TEXT NOT NULL,"
    "normalized_quote_text TEXT NOT NULL,"
    "updated_at TEXT NOT NULL DEFAULT ''"
    ");"
    "CREATE INDEX IF NOT EXISTS idx_knowledge_citation_anchors_block "
    "ON knowledge_citation_anchors(block_id, char_start);"
    "CREATE INDEX IF NOT EXISTS idx_knowledge_citation_anchors_source "
    "ON knowledge_citation_anchors(source_id, relative_path, page, char_start);"
    "CREATE TABLE IF NOT EXISTS knowledge_canonical_documents ("
    "document_id TEXT PRIMARY KEY,"
    "source_id TEXT NOT NULL,"
    "absolute_path TEXT NOT NULL,"
    "relative_path TEXT NOT NULL,"
    "file_extension TEXT,"
    "source_type TEXT NOT NULL,"
    "content_hash TEXT NOT NULL,"
    "parser_name TEXT NOT NULL,"
    "parser_version TEXT NOT NULL,"
    "language TEXT,"
    "title TEXT,"
    "content_origin TEXT NOT NULL DEFAULT 'native',"
    "ocr_average_confidence REAL,"
    "jurisdiction TEXT,"
    "authority TEXT,"
    "authority_level INTEGER,"
    "effective_date TEXT,"
    "expiry_date TEXT,"
    "document_type TEXT,"
    "is_superseded INTEGER NOT NULL DEFAULT 0,"
    "canonical_json TEXT NOT NULL,"
    "updated_at TEXT NOT NULL DEFAULT ''"
    ");"
    "CREATE INDEX IF NOT EXISTS idx_knowledge_canonical_documents_source_path "
    "ON knowledge_canonical_documents(source_id, relative_path);"
    "CREATE INDEX IF NOT EXISTS idx_knowledge_canonical_documents_path_hash "
    "ON knowledge_canonical_documents(absolute_path, content_hash);"
    "CREATE TABLE IF NOT EXISTS knowledge_meta ("
    "key TEXT PRIMARY KEY,"
    "value TEXT NOT NULL"
    ");"
    "CREATE TABLE IF NOT EXISTS knowledge_retrieval_runs ("
    "run_id TEXT PRIMARY KEY,"
    "source_id TEXT NOT NULL,"
    "source_name TEXT,"
    "query TEXT NOT NULL,"
    "search_mode TEXT NOT NULL,"
    "query_profile_json TEXT NOT NULL,"
    "query_plan_json TEXT NOT NULL,"
    "evidence_pack_json TEXT NOT NULL,"
    "total_hits INTEGER NOT NULL,"
    "created_at TEXT NOT NULL"
    ");"
    "CREATE INDEX IF NOT EXISTS idx_knowledge_retrieval_runs_source_created "
    "ON knowledge_retrieval_runs(source_id, created_at DESC);"
    "CREATE TABLE IF NOT EXISTS knowledge_retrieval_hits ("
    "run_id TEXT NOT NULL,"
    "rank INTEGER NOT NULL,"
    "block_id TEXT,"
    "document_id TEXT,"
    "anchor_ids_json TEXT NOT NULL DEFAULT '[]',"
    "source_path TEXT,"
    "page INTEGER,"
    "snippet TEXT NOT NULL DEFAULT '',"
    "ranking_json TEXT NOT NULL DEFAULT '{}',"
    "created_at TEXT NOT NULL,"
    "PRIMARY KEY (run_id, rank)"
    ");"
    "CREATE INDEX IF NOT EXISTS idx_knowledge_retrieval_hits_block ON knowledge_retrieval_hits(block_id);"
    "CREATE TABLE IF NOT EXISTS knowledge_index_errors ("
    "path TEXT PRIMARY KEY,"
    "message TEXT NOT NULL,"
    "updated_at TEXT NOT NULL"
    ");"
    "CREATE TABLE IF NOT EXISTS knowledge_visual_units ("
    "unit_id TEXT PRIMARY KEY,"
    "document_id TEXT NOT NULL,"
    "source_document_id TEXT NOT NULL,"
    "source_id TEXT NOT NULL,"
    "relative_path TEXT NOT NULL,"
    "absolute_path TEXT NOT NULL,"
    "unit_kind TEXT NOT NULL,"
    "page_number INTEGER,"
    "page_count INTEGER,"
    "mime_type TEXT,"
    "content_hash TEXT NOT NULL DEFAULT '',"
    "rendered_image_hash TEXT,"
    "manifest_json TEXT NOT NULL DEFAULT '{}',"
    "status TEXT NOT NULL DEFAULT 'indexed',"
    "retry_count INTEGER NOT NULL DEFAULT 0,"
    "last_error TEXT,"
    "next_retry_at TEXT,"
    "schema_version TEXT,"
    "provider TEXT,"
    "model TEXT,"
    "prompt_version TEXT,"
    "config_signature TEXT,"
    "payload_policy_version TEXT,"
    "indexed_at TEXT,"
    "last_attempted_at TEXT,"
    "updated_at TEXT NOT NULL DEFAULT ''"
    ");"
    "CREATE INDEX IF NOT EXISTS idx_knowledge_visual_units_source "
    "ON knowledge_visual_units(source_id, source_document_id, page_number);"
    "CREATE TABLE IF NOT EXISTS knowledge_visual_evidence ("
    "evidence_id TEXT PRIMARY KEY,"
    "unit_id TEXT NOT NULL,"
    "source_document_id TEXT NOT NULL,"
    "document_id TEXT NOT NULL,"
    "block_id TEXT,"
    "projection_id TEXT,"
    "page_number INTEGER,"
    "bbox_json TEXT,"
    "label TEXT,"
    "text TEXT NOT NULL DEFAULT '',"
    "updated_at TEXT NOT NULL DEFAULT ''"
    ");"
    "CREATE INDEX IF NOT EXISTS idx_knowledge_visual_evidence_unit ON knowledge_visual_evidence(unit_id, page_number);";

struct ColumnAddition {
  const char* table;  // nullptr: `column` is an index statement
  const char* column;
  const char* declaration;
};

// The additions in order: 42 columns and two index statements.
constexpr ColumnAddition kColumnAdditions[] = {
    {"knowledge_document_blocks", "page", "INTEGER"},
    {"knowledge_document_blocks", "block_type", "TEXT NOT NULL DEFAULT ''"},
    {"knowledge_document_blocks", "section_path_json", "TEXT NOT NULL DEFAULT '[]'"},
    {"knowledge_document_blocks", "semantic_vector_json", "TEXT NOT NULL DEFAULT '[]'"},
    {"knowledge_document_blocks", "visual_unit_id", "TEXT"},
    {"knowledge_visual_units", "status", "TEXT NOT NULL DEFAULT 'indexed'"},
    {"knowledge_visual_units", "retry_count", "INTEGER NOT NULL DEFAULT 0"},
    {"knowledge_visual_units", "last_error", "TEXT"},
    {"knowledge_visual_units", "next_retry_at", "TEXT"},
    {"knowledge_visual_units", "schema_version", "TEXT"},
    {"knowledge_visual_units", "provider", "TEXT"},
    {"knowledge_visual_units", "model", "TEXT"},
    {"knowledge_visual_units", "prompt_version", "TEXT"},
    {"knowledge_visual_units", "config_signature", "TEXT"},
    {"knowledge_visual_units", "payload_policy_version", "TEXT"},
    {"knowledge_visual_units", "indexed_at", "TEXT"},
    {"knowledge_visual_units", "last_attempted_at", "TEXT"},
    {nullptr,
     "CREATE INDEX IF NOT EXISTS idx_knowledge_visual_units_status ON knowledge_visual_units(status, next_retry_at)",
     nullptr},
    {"knowledge_document_blocks", "source_document_id", "TEXT"},
    {"knowledge_document_blocks", "evidence_refs_json", "TEXT NOT NULL DEFAULT '[]'"},
    {"knowledge_document_blocks", "content_origin", "TEXT NOT NULL DEFAULT 'native'"},
    {"knowledge_document_blocks", "ocr_confidence", "REAL"},
    {"knowledge_document_blocks", "jurisdiction", "TEXT"},
    {"knowledge_document_blocks", "authority", "TEXT"},
    {"knowledge_items", "scope", "TEXT NOT NULL DEFAULT 'workspace-shared'"},
    {"knowledge_items", "owner_type", "TEXT"},
    {"knowledge_items", "owner_id", "TEXT"},
    {"knowledge_items", "author_id", "TEXT"},
    {"knowledge_items", "author_url", "TEXT"},
    {nullptr,
     "CREATE INDEX IF NOT EXISTS idx_knowledge_items_owner_scope "
     "ON knowledge_items(workspace_id, scope, owner_type, owner_id, updated_at DESC)",
     nullptr},
    {"knowledge_document_blocks", "authority_level", "INTEGER"},
    {"knowledge_document_blocks", "effective_date", "TEXT"},
    {"knowledge_document_blocks", "expiry_date", "TEXT"},
    {"knowledge_document_blocks", "document_type", "TEXT"},
    {"knowledge_document_blocks", "is_superseded", "INTEGER NOT NULL DEFAULT 0"},
    {"knowledge_canonical_documents", "content_origin", "TEXT NOT NULL DEFAULT 'native'"},
    {"knowledge_canonical_documents", "ocr_average_confidence", "REAL"},
    {"knowledge_canonical_documents", "jurisdiction", "TEXT"},
    {"knowledge_canonical_documents", "authority", "TEXT"},
    {"knowledge_canonical_documents", "authority_level", "INTEGER"},
    {"knowledge_canonical_documents", "effective_date", "TEXT"},
    {"knowledge_canonical_documents", "expiry_date", "TEXT"},
    {"knowledge_canonical_documents", "document_type", "TEXT"},
    {"knowledge_canonical_documents", "is_superseded", "INTEGER NOT NULL DEFAULT 0"},
};

// What a file looked like when this process last brought it up to date.
struct EnsuredFile {
  dev_t device = 0;
  ino_t inode = 0;
  int64_t schema_cookie = -1;
};

struct EnsureMemory {
  std::mutex mutex;  // held for a whole ensure: ensures of a file never race
  std::map<std::string, EnsuredFile> files;
};

EnsureMemory& ensure_memory() {
  static EnsureMemory memory;
  return memory;
}

Result<int64_t> schema_cookie(SqliteConnection& db) { return query_count(db, "PRAGMA schema_version"); }

// What stands at the name itself (a link as the link: it is refused when
// the file is opened, never taken for the file it leads to).
std::optional<EnsuredFile> file_identity(const HeldFolder& folder, std::string_view file) {
  std::optional<struct stat> info = folder.entry(file);
  if (!info) return std::nullopt;
  return EnsuredFile{info->st_dev, info->st_ino, -1};
}

// The catalog as this build keeps it: the tables, the columns and indexes
// an older catalog lacks (each made only where it is missing) and the
// block trigram index.
Status make_catalog_current(SqliteConnection& db) {
  ZARVO_TRY_STATUS(db.exec(kSchemaBatch));
  for (const ColumnAddition& addition : kColumnAdditions) {
    if (addition.table == nullptr) {
      ZARVO_TRY_STATUS(db.exec(addition.column));
      continue;
    }
    ZARVO_TRY_STATUS(ensure_catalog_column(db, addition.table, addition.column, addition.declaration));
  }
  return ensure_block_trigram_table(db);
}

}  // namespace

std::filesystem::path knowledge_index_root_of(const std::filesystem::path& workspace_root) {
  return workspace_root / ".zarvo" / "index";
}

bool is_workspace_app_folder(const std::filesystem::path& folder) {
  if (folder.filename() != ".zarvo") return false;
  if (is_default_workspace_base(folder)) return false;
  // The default base reached through a link in the home folder's path.
  std::error_code ec;
  const std::filesystem::path base = std::filesystem::weakly_canonical(default_workspace_base(), ec);
  return ec || !paths_equal_normalized(folder, base);
}

bool lies_in_a_workspace_app_folder(const std::filesystem::path& path) {
  std::filesystem::path prefix;
  for (const auto& part : path) {
    prefix /= part;
    if (part == ".zarvo" && is_workspace_app_folder(prefix)) return true;
  }
  return false;
}

Result<std::filesystem::path> knowledge_index_root(AppState& state) {
  ZARVO_TRY_ASSIGN(std::filesystem::path root, workspace_root(state));
  return knowledge_index_root_of(root);
}

Result<HeldFolder> held_knowledge_index_root(AppState& state, bool make) {
  ZARVO_TRY_ASSIGN(HeldFolder root, held_workspace_root(state));
  return root.folder(std::filesystem::path(".zarvo") / "index", make);
}

Status ensure_catalog_column(SqliteConnection& db, const char* table, const char* column, const char* declaration) {
  ZARVO_TRY_ASSIGN(SqliteStatement info, prepare_statement(db, std::string("PRAGMA table_info(") + table + ")"));
  while (true) {
    ZARVO_TRY_ASSIGN(bool row, info.step());
    if (!row) break;
    ZARVO_TRY_ASSIGN(std::string name, info.text(1));
    if (name == column) return {};
  }
  return db.exec((std::string("ALTER TABLE ") + table + " ADD COLUMN " + column + " " + declaration).c_str());
}

namespace {

// Whether the schema step on this thread last failed on a file SQLite finds
// damaged (read before its transaction rolls back, which clears the
// connection's last failure).
thread_local bool step_found_damage = false;

Status first_catalog_step(SqliteConnection& db) {
  Status made = make_catalog_current(db);
  step_found_damage = !made.ok() && database_is_damaged(db);
  return made;
}

// Brings the schema up to date by the steps of the file's user_version,
// each in its own immediate transaction (a catalog made before its version
// was kept is at 0); answers the schema cookie. A catalog already at the
// current version is still made current, outside a transaction and writing
// only what is missing: the process ensures a file again when its schema
// changed since, as another build of the program (which keeps no version)
// may have dropped or replaced a table.
Result<int64_t> migrate(SqliteConnection& db) {
  static const std::array<SqliteSchemaStep, 1> steps{first_catalog_step};
  ZARVO_TRY_STATUS(db.exec(kFilePragmas));
  ZARVO_TRY_ASSIGN(int64_t version, read_user_version(db));
  if (version >= static_cast<int64_t>(steps.size())) ZARVO_TRY_STATUS(make_catalog_current(db));
  else ZARVO_TRY_STATUS(run_schema_steps(db, steps));
  return schema_cookie(db);
}

// Opens and migrates the file, but a file that cannot be a database (a
// folder, a pipe, a device, a dangling link) or that SQLite finds damaged is
// moved aside first and a new one made; `healed` tells which.
Result<int64_t> open_and_migrate_healing(const HeldFolder& folder, std::string_view file, bool& healed) {
  ZARVO_TRY_ASSIGN(healed, set_aside_unopenable_database(folder, file));
  {
    ZARVO_TRY_ASSIGN(SqliteConnection db, open_catalog_beneath(folder, file));
    step_found_damage = false;
    Result<int64_t> cookie = migrate(db);
    if (cookie.ok() || !(database_is_damaged(db) || step_found_damage)) return cookie;
  }
  ZARVO_TRY_STATUS(move_database_aside(folder, file));
  healed = true;
  ZARVO_TRY_ASSIGN(SqliteConnection db, open_catalog_beneath(folder, file));
  return migrate(db);
}

// Ensures `file`. When it is found current, the fresh connection that read
// its schema cookie goes to `checked` (when given), so the operation that
// follows opens no second one. `healed` tells whether an unusable file was
// moved aside and a new, empty one made.
Status ensure_catalog_file(const HeldFolder& folder, std::string_view file, std::optional<SqliteConnection>* checked,
                           bool& healed) {
  healed = false;
  EnsureMemory& memory = ensure_memory();
  std::lock_guard lock(memory.mutex);
  std::string key = folder.shown(file).string();
  std::optional<EnsuredFile> identity = file_identity(folder, file);
  auto known = memory.files.find(key);
  if (identity && known != memory.files.end() && known->second.device == identity->device &&
      known->second.inode == identity->inode) {
    // A file damaged since is handled below, as a file seen for the first time.
    ZARVO_TRY_ASSIGN(SqliteConnection db, lease_catalog_beneath(folder, file));
    auto cookie = schema_cookie(db);
    if (cookie.ok() && *cookie == known->second.schema_cookie) {
      if (checked) checked->emplace(std::move(db));
      return {};
    }
    db.keep_out_of_pool();
    if (!cookie.ok() && !database_is_damaged(db)) return std::move(cookie).take_error();
  }
  memory.files.erase(key);
  // The folder is there: the index folder held beneath a root that must be
  // there (a workspace removed meanwhile is never made again by an
  // operation that found its root before).
  ZARVO_TRY_ASSIGN(int64_t cookie, open_and_migrate_healing(folder, file, healed));
  if (std::optional<EnsuredFile> now = file_identity(folder, file)) {
    now->schema_cookie = cookie;
    memory.files[key] = *now;
  }
  return {};
}

// A catalog made anew holds nothing: the whole index is built again.
Status after_ensure(AppState& state, Status ensured, bool healed) {
  if (ensured.ok() && healed) mark_knowledge_index_pending(state, "catalog-rebuilt");
  return ensured;
}

}  // namespace

Status ensure_knowledge_catalog_file(const HeldFolder& folder, std::string_view file) {
  bool healed = false;
  return ensure_catalog_file(folder, file, nullptr, healed);
}

Status ensure_knowledge_catalog(AppState& state) {
  ZARVO_TRY_ASSIGN(HeldFolder index, held_knowledge_index_root(state, true));
  bool healed = false;
  Status ensured = ensure_catalog_file(index, kKnowledgeCatalogFileName, nullptr, healed);
  return after_ensure(state, std::move(ensured), healed);
}

Result<SqliteConnection> open_knowledge_catalog(AppState& state) {
  ZARVO_TRY_ASSIGN(HeldFolder index, held_knowledge_index_root(state, false));
  return lease_catalog_beneath(index, kKnowledgeCatalogFileName);
}

Result<SqliteConnection> ensure_and_open_knowledge_catalog(AppState& state) {
  ZARVO_TRY_ASSIGN(HeldFolder index, held_knowledge_index_root(state, true));
  std::optional<SqliteConnection> checked;
  bool healed = false;
  Status ensured = ensure_catalog_file(index, kKnowledgeCatalogFileName, &checked, healed);
  ZARVO_TRY_STATUS(after_ensure(state, std::move(ensured), healed));
  if (checked) return std::move(*checked);
  return lease_catalog_beneath(index, kKnowledgeCatalogFileName);
}

}  // namespace zarvo
