// Rows of the canonical store and the parse-cache lookups.
#include "knowledge_index/canonical_store.h"

#include "document_parse/text_forms.h"
#include "helpers/text_basics.h"
#include "knowledge_index/migration.h"
#include "knowledge_index/schema.h"

namespace zarvo {
namespace {

// Reads the first row and resets the statement, so a connection kept for
// many lookups holds no read open between them.
Result<std::optional<CanonicalDocument>> first_document(SqliteStatement& stmt) {
  ZARVO_TRY_ASSIGN(bool row, stmt.step());
  if (!row) return std::optional<CanonicalDocument>{};
  auto json = stmt.text(0);
  stmt.reset();
  if (!json.ok()) return std::move(json).take_error();
  ZARVO_TRY_ASSIGN(auto document, parse_canonical_document(*json));
  return std::optional(std::move(document));
}

}  // namespace

Result<CanonicalDocumentRow> canonical_document_row(const CanonicalDocument& d, const std::string& content_hash,
                                                    const std::string& updated_at) {
  CanonicalDocumentRow row;
  row.document_id = d.document_id;
  row.source_id = d.source_id;
  row.absolute_path = d.absolute_path;
  row.relative_path = d.relative_path;
  if (auto ext = file_extension_text(d.absolute_path)) row.file_extension = text_ascii_lower(*ext);
  row.source_type = d.source_type;
  row.content_hash = content_hash;
  row.parser_name = d.parser_info.parser_name;
  row.parser_version = d.parser_info.parser_version;
  row.language = d.language;
  row.title = d.title;
  row.content_origin = d.content_origin;
  row.ocr_average_confidence = d.ocr_average_confidence;
  const auto& legal = d.legal_metadata;
  row.jurisdiction = legal.jurisdiction;
  row.authority = legal.authority;
  row.authority_level = legal.authority_level;
  row.effective_date = legal.effective_date;
  row.expiry_date = legal.expiry_date;
  row.document_type = legal.document_type;
  row.is_superseded = legal.is_superseded;
  ZARVO_TRY_ASSIGN(row.canonical_json, serialize_canonical_document(d));
  row.updated_at = updated_at;
  return row;
}

Result<CanonicalDocumentRow> read_canonical_document_row(const SqliteStatement& s) {
  CanonicalDocumentRow row;
  ZARVO_TRY_ASSIGN(row.document_id, s.text(0));
  ZARVO_TRY_ASSIGN(row.source_id, s.text(1));
  ZARVO_TRY_ASSIGN(row.absolute_path, s.text(2));
  ZARVO_TRY_ASSIGN(row.relative_path, s.text(3));
  ZARVO_TRY_ASSIGN(row.file_extension, s.optional_text(4));
  ZARVO_TRY_ASSIGN(row.source_type, s.text(5));
  ZARVO_TRY_ASSIGN(row.content_hash, s.text(6));
  ZARVO_TRY_ASSIGN(row.parser_name, s.text(7));
  ZARVO_TRY_ASSIGN(row.parser_version, s.text(8));
  ZARVO_TRY_ASSIGN(row.language, s.optional_text(9));
  ZARVO_TRY_ASSIGN(row.title, s.optional_text(10));
  ZARVO_TRY_ASSIGN(row.content_origin, s.text(11));
  ZARVO_TRY_ASSIGN(row.ocr_average_confidence, s.optional_real(12));
  ZARVO_TRY_ASSIGN(row.jurisdiction, s.optional_text(13));
  ZARVO_TRY_ASSIGN(row.authority, s.optional_text(14));
  ZARVO_TRY_ASSIGN(row.authority_level, s.optional_integer(15));
  ZARVO_TRY_ASSIGN(row.effective_date, s.optional_text(16));
  ZARVO_TRY_ASSIGN(row.expiry_date, s.optional_text(17));
  ZARVO_TRY_ASSIGN(row.document_type, s.optional_text(18));
  ZARVO_TRY_ASSIGN(int64_t superseded, s.integer(19));
  row.is_superseded = superseded != 0;
  ZARVO_TRY_ASSIGN(row.canonical_json, s.text(20));
  ZARVO_TRY_ASSIGN(row.updated_at, s.text(21));
  return row;
}

Status insert_canonical_document_row(SqliteConnection& db, const CanonicalDocumentRow& r) {
  return insert_canonical_document_row_into(db, "knowledge_canonical_documents", r);
}

Status insert_canonical_document_row_into(SqliteConnection& db, std::string_view table, const CanonicalDocumentRow& r) {
  const std::string sql = "INSERT OR REPLACE INTO " + std::string(table) + " (" + kCanonicalDocumentColumns +
                          ") VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13, ?14, ?15, ?16, ?17, ?18, "
                          "?19, ?20, ?21, ?22)";
  ZARVO_TRY_ASSIGN(SqliteStatement * s, db.cached(sql.c_str()));
  s->bind(1, r.document_id).bind(2, r.source_id).bind(3, r.absolute_path).bind(4, r.relative_path);
  s->bind(5, r.file_extension).bind(6, r.source_type).bind(7, r.content_hash).bind(8, r.parser_name);
  s->bind(9, r.parser_version).bind(10, r.language).bind(11, r.title).bind(12, r.content_origin);
  s->bind_double(13, r.ocr_average_confidence).bind(14, r.jurisdiction).bind(15, r.authority);
  s->bind(16, r.authority_level).bind(17, r.effective_date).bind(18, r.expiry_date).bind(19, r.document_type);
  s->bind(20, int64_t{r.is_superseded ? 1 : 0}).bind(21, r.canonical_json).bind(22, r.updated_at);
  return s->run();
}

Result<std::optional<CanonicalDocument>> find_current_parser_document(SqliteConnection& db,
                                                                      const std::string& absolute_path,
                                                                      const std::string& content_hash) {
  // No ORDER BY: the first row the database yields, as stored lookups did.
  ZARVO_TRY_ASSIGN(SqliteStatement * stmt,
                   db.cached("SELECT canonical_json FROM knowledge_canonical_documents WHERE absolute_path = ?1 "
                             "AND content_hash = ?2 AND parser_name = ?3 AND parser_version = ?4"));
  stmt->bind(1, absolute_path).bind(2, content_hash);
  stmt->bind(3, std::string(kCanonicalParserName)).bind(4, std::string(kCanonicalParserVersion));
  return first_document(*stmt);
}

Result<std::optional<CanonicalDocument>> find_latest_document_by_hash(SqliteConnection& db,
                                                                      const std::string& absolute_path,
                                                                      const std::string& content_hash) {
  ZARVO_TRY_ASSIGN(SqliteStatement * stmt,
                   db.cached("SELECT canonical_json FROM knowledge_canonical_documents WHERE absolute_path = ?1 "
                             "AND content_hash = ?2 ORDER BY updated_at DESC LIMIT 1"));
  stmt->bind(1, absolute_path).bind(2, content_hash);
  return first_document(*stmt);
}

Result<std::optional<CanonicalDocument>> find_cached_canonical_document(AppState& state,
                                                                        const std::string& absolute_path,
                                                                        const std::string& content_hash) {
  ZARVO_TRY_ASSIGN(bool current, canonical_cache_versions_current(state));
  if (!current) return std::optional<CanonicalDocument>{};
  ZARVO_TRY_ASSIGN(SqliteConnection db, ensure_and_open_knowledge_catalog(state));
  return find_current_parser_document(db, absolute_path, content_hash);
}

Result<std::optional<CanonicalDocument>> find_canonical_document_by_hash(AppState& state,
                                                                         const std::string& absolute_path,
                                                                         const std::string& content_hash) {
  ZARVO_TRY_ASSIGN(SqliteConnection db, ensure_and_open_knowledge_catalog(state));
  return find_latest_document_by_hash(db, absolute_path, content_hash);
}

}  // namespace zarvo
