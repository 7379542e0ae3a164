// Reading the stored documents' keys.
#include "knowledge_index/stored_documents.h"

#include "document_parse/canonical_document_record.h"

namespace zarvo {

namespace {

// The canonical row's columns before its JSON (read only for pictures and
// PDFs, for its visual results), whether its text is the file's own, and its
// first block's run identity, found through the document index.
constexpr const char* kStoredKeys =
    "SELECT d.document_id, d.source_id, d.absolute_path, d.relative_path, d.content_hash, "
    "d.parser_name = ?1 AND d.parser_version = ?2, b.source_name, b.root_path, b.updated_at, "
    "CASE WHEN d.source_type IN ('pdf', 'png', 'jpg', 'jpeg', 'tif', 'tiff', 'bmp', 'webp', 'heic') THEN "
    "instr(d.canonical_json, '\"visualManifest\"') > 0 ELSE 0 END, d.content_origin = 'native' "
    "FROM knowledge_canonical_documents d LEFT JOIN knowledge_document_blocks b ON b.rowid = "
    "(SELECT rowid FROM knowledge_document_blocks WHERE document_id = d.document_id ORDER BY block_index LIMIT 1)";

}  // namespace

Result<StoredDocuments> load_stored_documents(SqliteConnection& db) {
  StoredDocuments out;
  ZARVO_TRY_ASSIGN(SqliteStatement stmt, prepare_statement(db, kStoredKeys));
  stmt.bind(1, std::string(kCanonicalParserName)).bind(2, std::string(kCanonicalParserVersion));
  while (true) {
    ZARVO_TRY_ASSIGN(bool row, stmt.step());
    if (!row) break;
    StoredDocumentKey key;
    ZARVO_TRY_ASSIGN(key.document_id, stmt.text(0));
    ZARVO_TRY_ASSIGN(key.source_id, stmt.text(1));
    ZARVO_TRY_ASSIGN(std::string absolute_path, stmt.text(2));
    ZARVO_TRY_ASSIGN(key.relative_path, stmt.text(3));
    ZARVO_TRY_ASSIGN(key.content_hash, stmt.text(4));
    ZARVO_TRY_ASSIGN(int64_t current, stmt.integer(5));
    key.current_parser = current != 0;
    ZARVO_TRY_ASSIGN(int64_t visual, stmt.integer(9));
    key.visual_manifest = visual != 0;
    ZARVO_TRY_ASSIGN(int64_t own_text, stmt.integer(10));
    key.own_text = own_text != 0;
    key.has_block = !stmt.is_null(6);
    if (key.has_block) {
      ZARVO_TRY_ASSIGN(key.source_name, stmt.text(6));
      ZARVO_TRY_ASSIGN(key.root_path, stmt.text(7));
      ZARVO_TRY_ASSIGN(key.updated_at, stmt.text(8));
    }
    out.document_ids.push_back(key.document_id);
    out.by_path[absolute_path].push_back(std::move(key));
  }
  return out;
}

std::optional<std::string> unchanged_stored_document(const StoredDocuments& stored, const WalkedFileIdentity& file) {
  auto found = stored.by_path.find(file.absolute_path);
  if (found == stored.by_path.end() || found->second.size() != 1) return std::nullopt;
  const StoredDocumentKey& key = found->second.front();
  if (!key.current_parser || !key.has_block || key.visual_manifest) return std::nullopt;
  if (file.own_text_only && !key.own_text) return std::nullopt;
  if (key.source_id != file.source_id || key.relative_path != file.relative_path ||
      key.document_id != file.source_id + ":" + file.relative_path || key.content_hash != file.content_hash)
    return std::nullopt;
  if (key.source_name != file.source_name || key.root_path != file.root_text || key.updated_at != file.updated_at)
    return std::nullopt;
  return key.document_id;
}

}  // namespace zarvo
