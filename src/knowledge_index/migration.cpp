// Index versions and migrations of the knowledge catalog.
#include "knowledge_index/migration.h"

#include "helpers/time_ids.h"
#include "knowledge_index/schema.h"

namespace zarvo {

namespace {

enum VersionSlot {
  kSchema,
  kIndexFormat,
  kCanonicalSchema,
  kParserPipeline,
  kChunkAnchorRule,
  kRerankPolicy,
  kVisualSchema,
  kVisualPrompt,
  kVisualProjection,
};

// Present and not exactly the current value.
bool differs(const StoredIndexVersions& stored, VersionSlot slot) {
  const auto& value = stored.values[slot];
  return value && *value != kIndexVersionKeys[slot].current;
}

bool is_current(const StoredIndexVersions& stored, VersionSlot slot) {
  const auto& value = stored.values[slot];
  return value && *value == kIndexVersionKeys[slot].current;
}

// The stamping order differs from the reading order.
constexpr VersionSlot kStampOrder[] = {kSchema,          kCanonicalSchema,  kParserPipeline,
                                       kChunkAnchorRule, kRerankPolicy,     kVisualSchema,
                                       kVisualPrompt,    kVisualProjection, kIndexFormat};

}  // namespace

std::string_view migration_kind_name(IndexMigrationKind kind) { return variant_names(kind)[static_cast<size_t>(kind)]; }

IndexMigrationKind select_migration_kind(const StoredIndexVersions& stored) {
  const bool blocks = stored.block_count > 0;
  const bool items = stored.item_count > 0;
  if (differs(stored, kCanonicalSchema) || differs(stored, kParserPipeline) || differs(stored, kVisualSchema) ||
      differs(stored, kVisualPrompt))
    return !blocks && items ? IndexMigrationKind::full_rebuild : IndexMigrationKind::canonical_reparse;
  auto by_content = [&](IndexMigrationKind with_blocks) {
    if (blocks) return with_blocks;
    return items ? IndexMigrationKind::full_rebuild : IndexMigrationKind::schema_only;
  };
  if (differs(stored, kVisualProjection) || differs(stored, kChunkAnchorRule))
    return by_content(IndexMigrationKind::block_anchor_rebuild);
  if (!is_current(stored, kIndexFormat)) return by_content(IndexMigrationKind::fts_rebuild);
  bool all_present = stored.values[kCanonicalSchema] && stored.values[kVisualSchema] &&
                     stored.values[kParserPipeline] && stored.values[kChunkAnchorRule] &&
                     stored.values[kVisualPrompt] && stored.values[kVisualProjection];
  if (is_current(stored, kSchema) && is_current(stored, kRerankPolicy) && all_present)
    return IndexMigrationKind::current;
  return IndexMigrationKind::schema_only;
}

Result<std::optional<std::string>> read_knowledge_meta(SqliteConnection& db, std::string_view key) {
  ZARVO_TRY_ASSIGN(SqliteStatement * stmt, db.cached("SELECT value FROM knowledge_meta WHERE key = ?1"));
  stmt->bind(1, key);
  ZARVO_TRY_ASSIGN(bool row, stmt->step());
  if (!row) return std::optional<std::string>();
  auto value = stmt->text(0);
  stmt->reset();
  if (!value.ok()) return std::move(value).take_error();
  return std::optional<std::string>(std::move(*value));
}

Status write_knowledge_meta(SqliteConnection& db, std::string_view key, std::string_view value) {
  ZARVO_TRY_ASSIGN(SqliteStatement * stmt, db.cached("INSERT INTO knowledge_meta (key, value) VALUES (?1, ?2) "
                                                     "ON CONFLICT(key) DO UPDATE SET value = excluded.value"));
  return stmt->bind(1, key).bind(2, value).run();
}

Status delete_knowledge_meta(SqliteConnection& db, std::string_view key) {
  ZARVO_TRY_ASSIGN(SqliteStatement * stmt, db.cached("DELETE FROM knowledge_meta WHERE key = ?1"));
  return stmt->bind(1, key).run();
}

Status stamp_current_index_versions(SqliteConnection& db) {
  for (VersionSlot slot : kStampOrder)
    ZARVO_TRY_STATUS(write_knowledge_meta(db, kIndexVersionKeys[slot].key, kIndexVersionKeys[slot].current));
  return {};
}

Result<IndexMigrationKind> check_index_versions(AppState& state) {
  ZARVO_TRY_ASSIGN(SqliteConnection db, ensure_and_open_knowledge_catalog(state));
  StoredIndexVersions stored;
  ZARVO_TRY_ASSIGN(stored.block_count, query_count(db, "SELECT COUNT(*) FROM knowledge_document_blocks"));
  ZARVO_TRY_ASSIGN(stored.item_count, query_count(db, "SELECT COUNT(*) FROM knowledge_items"));
  for (size_t i = 0; i < kIndexVersionKeys.size(); ++i) {
    ZARVO_TRY_ASSIGN(stored.values[i], read_knowledge_meta(db, kIndexVersionKeys[i].key));
  }
  IndexMigrationKind kind = select_migration_kind(stored);
  if (kind != IndexMigrationKind::current)
    ZARVO_TRY_STATUS(write_knowledge_meta(db, "pending_migration", migration_kind_name(kind)));
  else ZARVO_TRY_STATUS(delete_knowledge_meta(db, "pending_migration"));
  return kind;
}

Status complete_schema_only_migration(AppState& state) {
  ZARVO_TRY_ASSIGN(SqliteConnection db, ensure_and_open_knowledge_catalog(state));
  ZARVO_TRY_STATUS(stamp_current_index_versions(db));
  return delete_knowledge_meta(db, "pending_migration");
}

Status record_migration_success(AppState& state, IndexMigrationKind kind) {
  ZARVO_TRY_ASSIGN(SqliteConnection db, ensure_and_open_knowledge_catalog(state));
  ZARVO_TRY_STATUS(stamp_current_index_versions(db));
  ZARVO_TRY_STATUS(delete_knowledge_meta(db, "pending_migration"));
  ZARVO_TRY_STATUS(write_knowledge_meta(db, "last_successful_rebuild_at", now_millis_text()));
  ZARVO_TRY_STATUS(delete_knowledge_meta(db, "last_migration_error"));
  ZARVO_TRY_ASSIGN(SqliteStatement * stmt, db.cached("DELETE FROM knowledge_index_errors WHERE path = ?1"));
  return stmt->bind(1, migration_kind_name(kind)).run();
}

Status record_migration_failure(AppState& state, IndexMigrationKind kind, const std::string& error) {
  ZARVO_TRY_ASSIGN(SqliteConnection db, ensure_and_open_knowledge_catalog(state));
  ZARVO_TRY_STATUS(write_knowledge_meta(db, "pending_migration", migration_kind_name(kind)));
  ZARVO_TRY_STATUS(write_knowledge_meta(db, "last_migration_error", error));
  ZARVO_TRY_ASSIGN(SqliteStatement * stmt,
                   db.cached("INSERT INTO knowledge_index_errors (path, message, updated_at) VALUES (?1, ?2, ?3) "
                             "ON CONFLICT(path) DO UPDATE SET message = excluded.message, "
                             "updated_at = excluded.updated_at"));
  return stmt->bind(1, migration_kind_name(kind)).bind(2, error).bind(3, now_millis_text()).run();
}

Result<bool> canonical_cache_versions_current(AppState& state) {
  ZARVO_TRY_ASSIGN(SqliteConnection db, ensure_and_open_knowledge_catalog(state));
  for (VersionSlot slot : {kCanonicalSchema, kParserPipeline, kVisualSchema, kVisualPrompt}) {
    ZARVO_TRY_ASSIGN(std::optional<std::string> value, read_knowledge_meta(db, kIndexVersionKeys[slot].key));
    if (!value || *value != kIndexVersionKeys[slot].current) return false;
  }
  return true;
}

}  // namespace zarvo
