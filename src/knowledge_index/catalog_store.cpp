// Writes and deletes of the knowledge item catalog.
#include "knowledge_index/catalog_store.h"

#include "helpers/text_basics.h"
#include "helpers/time_ids.h"
#include "knowledge_index/schema.h"

namespace zarvo {

namespace {

constexpr const char* kInsertItem =
    "INSERT INTO knowledge_items (item_id, workspace_id, kind, note_type, capture_kind, title, author, author_id, "
    "author_url, site_name, source_url, folder_path, root_path, cover_url, thumbnail_url, preview_text, scope, "
    "owner_type, owner_id, created_at, updated_at, language, has_video, has_transcript, tags_json, status, "
    "item_hash, indexed_at, sample_files_json, file_count) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, ?19, ?20, ?21, ?22, "
    "?23, ?24, ?25, ?26, ?27, ?28, ?29, ?30) "
    "ON CONFLICT(item_id) DO UPDATE SET workspace_id = excluded.workspace_id, kind = excluded.kind, "
    "note_type = excluded.note_type, capture_kind = excluded.capture_kind, title = excluded.title, "
    "author = excluded.author, author_id = excluded.author_id, author_url = excluded.author_url, "
    "site_name = excluded.site_name, source_url = excluded.source_url, folder_path = excluded.folder_path, "
    "root_path = excluded.root_path, cover_url = excluded.cover_url, thumbnail_url = excluded.thumbnail_url, "
    "preview_text = excluded.preview_text, scope = excluded.scope, owner_type = excluded.owner_type, "
    "owner_id = excluded.owner_id, created_at = excluded.created_at, updated_at = excluded.updated_at, "
    "language = excluded.language, has_video = excluded.has_video, has_transcript = excluded.has_transcript, "
    "tags_json = excluded.tags_json, status = excluded.status, item_hash = excluded.item_hash, "
    "indexed_at = excluded.indexed_at, sample_files_json = excluded.sample_files_json, "
    "file_count = excluded.file_count";

constexpr const char* kInsertFile =
    "INSERT INTO knowledge_files (file_path, item_id, size_bytes, mtime_ms, content_hash, role) "
    "VALUES (?1, ?2, ?3, ?4, ?5, ?6) "
    "ON CONFLICT(file_path) DO UPDATE SET item_id = excluded.item_id, size_bytes = excluded.size_bytes, "
    "mtime_ms = excluded.mtime_ms, content_hash = excluded.content_hash, role = excluded.role";

Status insert_item(SqliteConnection& db, const std::string& workspace_id, const KnowledgeCatalogSummary& item) {
  ZARVO_TRY_ASSIGN(SqliteStatement * stmt, db.cached(kInsertItem));
  stmt->bind(1, item.item_id).bind(2, workspace_id).bind(3, item.kind).bind(4, item.note_type);
  stmt->bind(5, item.capture_kind).bind(6, item.title).bind(7, item.author).bind(8, item.author_id);
  stmt->bind(9, item.author_url).bind(10, item.site_name).bind(11, item.source_url).bind(12, item.folder_path);
  stmt->bind(13, item.root_path).bind(14, item.cover_url).bind(15, item.thumbnail_url).bind(16, item.preview_text);
  stmt->bind(17, item.scope).bind(18, item.owner_type).bind(19, item.owner_id).bind(20, item.created_at);
  stmt->bind(21, item.updated_at).bind(22, item.language).bind(23, int64_t{item.has_video ? 1 : 0});
  stmt->bind(24, int64_t{item.has_transcript ? 1 : 0}).bind(25, catalog_text_list_json(item.tags));
  stmt->bind(26, item.status).bind(27, item.item_hash).bind(28, now_millis_text());
  stmt->bind(29, catalog_text_list_json(item.sample_files)).bind(30, item.file_count);
  return stmt->run();
}

}  // namespace

std::string catalog_text_list_json(const std::vector<std::string>& texts) {
  std::string out = "[";
  for (size_t i = 0; i < texts.size(); ++i) {
    if (!is_valid_utf8(texts[i])) return "[]";
    if (i > 0) out += ',';
    write_json_string(out, texts[i]);
  }
  out += ']';
  return out;
}

Result<int64_t> count_knowledge_items(AppState& state) {
  ZARVO_TRY_ASSIGN(SqliteConnection db, ensure_and_open_knowledge_catalog(state));
  ZARVO_TRY_ASSIGN(std::string workspace_id, read_active_space_id(state));
  ZARVO_TRY_ASSIGN(SqliteStatement * stmt, db.cached("SELECT COUNT(*) FROM knowledge_items WHERE workspace_id = ?1"));
  stmt->bind(1, workspace_id);
  ZARVO_TRY_ASSIGN(bool row, stmt->step());
  if (!row) return int64_t{0};
  return stmt->integer(0);
}

Status delete_knowledge_item(AppState& state, const std::string& item_id) {
  ZARVO_TRY_ASSIGN(SqliteConnection db, ensure_and_open_knowledge_catalog(state));
  ZARVO_TRY_ASSIGN(SqliteTransaction transaction, SqliteTransaction::begin(db));
  ZARVO_TRY_ASSIGN(std::string workspace_id, read_active_space_id(state));
  ZARVO_TRY_ASSIGN(SqliteStatement * files, db.cached("DELETE FROM knowledge_files WHERE item_id = ?1"));
  ZARVO_TRY_STATUS(files->bind(1, item_id).run());
  ZARVO_TRY_ASSIGN(SqliteStatement * items,
                   db.cached("DELETE FROM knowledge_items WHERE workspace_id = ?1 AND item_id = ?2"));
  ZARVO_TRY_STATUS(items->bind(1, workspace_id).bind(2, item_id).run());
  return transaction.commit();
}

Status replace_knowledge_catalog(AppState& state, const std::vector<KnowledgeCatalogSummary>& items,
                                 const std::vector<KnowledgeCatalogFile>& files) {
  ZARVO_TRY_ASSIGN(SqliteConnection db, ensure_and_open_knowledge_catalog(state));
  ZARVO_TRY_ASSIGN(SqliteTransaction transaction, SqliteTransaction::begin(db));
  ZARVO_TRY_ASSIGN(std::string workspace_id, read_active_space_id(state));
  ZARVO_TRY_ASSIGN(SqliteStatement * clear_items, db.cached("DELETE FROM knowledge_items WHERE workspace_id = ?1"));
  ZARVO_TRY_STATUS(clear_items->bind(1, workspace_id).run());
  ZARVO_TRY_STATUS(db.exec("DELETE FROM knowledge_files"));
  for (const KnowledgeCatalogSummary& item : items) ZARVO_TRY_STATUS(insert_item(db, workspace_id, item));
  for (const KnowledgeCatalogFile& file : files) {
    ZARVO_TRY_ASSIGN(SqliteStatement * stmt, db.cached(kInsertFile));
    stmt->bind(1, file.file_path).bind(2, file.item_id).bind(3, file.size_bytes).bind(4, file.mtime_ms);
    ZARVO_TRY_STATUS(stmt->bind(5, file.content_hash).bind(6, file.role).run());
  }
  ZARVO_TRY_ASSIGN(SqliteStatement * orphans,
                   db.cached("DELETE FROM knowledge_items WHERE workspace_id = ?1 AND item_id NOT IN "
                             "(SELECT item_id FROM knowledge_files)"));
  ZARVO_TRY_STATUS(orphans->bind(1, workspace_id).run());
  return transaction.commit();
}

}  // namespace zarvo
