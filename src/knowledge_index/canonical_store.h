// The canonical store: each indexed file's CanonicalDocument as a row of
// `knowledge_canonical_documents` (its JSON with copies of its identity,
// parser and legal facts), read by position, and the two parse-cache
// lookups of the file indexer.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app_state/app_state.h"
#include "core/result.h"
#include "document_parse/canonical_document_record.h"
#include "knowledge_index/catalog_connection.h"

namespace zarvo {

struct CanonicalDocumentRow {
  std::string document_id;
  std::string source_id;
  std::string absolute_path;
  std::string relative_path;
  std::optional<std::string> file_extension;
  std::string source_type;
  std::string content_hash;
  std::string parser_name;
  std::string parser_version;
  std::optional<std::string> language;
  std::optional<std::string> title;
  std::string content_origin;
  std::optional<double> ocr_average_confidence;
  std::optional<std::string> jurisdiction;
  std::optional<std::string> authority;
  std::optional<int64_t> authority_level;
  std::optional<std::string> effective_date;
  std::optional<std::string> expiry_date;
  std::optional<std::string> document_type;
  bool is_superseded = false;
  std::string canonical_json;
  std::string updated_at;

  bool operator==(const CanonicalDocumentRow&) const = default;
};

// The 22 columns in row order, for SELECTs that read rows.
inline constexpr const char* kCanonicalDocumentColumns =
    "document_id, source_id, absolute_path, relative_path, file_extension, source_type, content_hash, "
    "parser_name, parser_version, language, title, content_origin, ocr_average_confidence, jurisdiction, "
    "authority, authority_level, effective_date, expiry_date, document_type, is_superseded, canonical_json, "
    "updated_at";

// The row of a document: `content_hash` as computed before parsing,
// `updated_at` the run's time.
Result<CanonicalDocumentRow> canonical_document_row(const CanonicalDocument& document, const std::string& content_hash,
                                                    const std::string& updated_at);
// Reads one result row of the 22 columns by position.
Result<CanonicalDocumentRow> read_canonical_document_row(const SqliteStatement& row);
// Writes (or replaces, by document id) one row on an open connection.
Status insert_canonical_document_row(SqliteConnection& db, const CanonicalDocumentRow& row);
// The same into `table`, the canonical table or a copy of its columns.
Status insert_canonical_document_row_into(SqliteConnection& db, std::string_view table,
                                          const CanonicalDocumentRow& row);

// A document of this file and content written by the current parser; none
// when the stored index versions do not allow reuse.
Result<std::optional<CanonicalDocument>> find_cached_canonical_document(AppState& state,
                                                                        const std::string& absolute_path,
                                                                        const std::string& content_hash);
// The latest document of this file and content, whatever its parser.
Result<std::optional<CanonicalDocument>> find_canonical_document_by_hash(AppState& state,
                                                                         const std::string& absolute_path,
                                                                         const std::string& content_hash);

// The same two lookups on an open connection, for a walk that looks up many
// files; the first leaves the index versions to its caller.
Result<std::optional<CanonicalDocument>> find_current_parser_document(SqliteConnection& db,
                                                                      const std::string& absolute_path,
                                                                      const std::string& content_hash);
Result<std::optional<CanonicalDocument>> find_latest_document_by_hash(SqliteConnection& db,
                                                                      const std::string& absolute_path,
                                                                      const std::string& content_hash);

}  // namespace zarvo
