// Listing a source's documents from the catalog database.
#include "knowledge_index/source_document_listing.h"

#include "knowledge_index/indexed_document_entry.h"
#include "knowledge_index/schema.h"

namespace zarvo {
namespace {

constexpr const char* kCanonicalListing =
    "SELECT absolute_path, relative_path, file_extension, title, language, updated_at "
    "FROM knowledge_canonical_documents "
    "WHERE source_id = ?1 "
    "ORDER BY relative_path COLLATE NOCASE ASC";

// A source with block rows but no canonical rows (an older index).
constexpr const char* kBlockListing =
    "SELECT absolute_path, relative_path, file_extension, title, language, MAX(updated_at) "
    "FROM knowledge_document_blocks "
    "WHERE source_id = ?1 "
    "GROUP BY absolute_path, relative_path, file_extension, title, language "
    "ORDER BY relative_path COLLATE NOCASE ASC";

// The document's current size; 0 when no plain file is there. The row's path
// is the agent's to write: a place outside the workspace and the readable
// sources, or a link left in place of a document, tells nothing of a file of
// the person's.
uint64_t current_size(const SourceDocumentEntry& entry, HeldSourceRoots& roots) {
  const std::optional<struct stat> info = indexed_document_entry(roots, entry.absolute_path);
  return info && S_ISREG(info->st_mode) ? static_cast<uint64_t>(info->st_size) : 0;
}

Result<std::vector<SourceDocumentEntry>> run_listing(SqliteConnection& db, HeldSourceRoots& roots, const char* sql,
                                                     const std::string& source_id, const SourcePathMatcher& pattern,
                                                     uint64_t max_count) {
  ZARVO_TRY_ASSIGN(SqliteStatement * stmt, db.cached(sql));
  stmt->bind(1, source_id);
  std::vector<SourceDocumentEntry> entries;
  while (true) {
    ZARVO_TRY_ASSIGN(bool row, stmt->step());
    if (!row) break;
    SourceDocumentEntry entry;
    ZARVO_TRY_ASSIGN(entry.absolute_path, stmt->text(0));
    ZARVO_TRY_ASSIGN(entry.relative_path, stmt->text(1));
    ZARVO_TRY_ASSIGN(entry.file_extension, stmt->optional_text(2));
    ZARVO_TRY_ASSIGN(entry.title, stmt->optional_text(3));
    ZARVO_TRY_ASSIGN(entry.language, stmt->optional_text(4));
    ZARVO_TRY_ASSIGN(entry.updated_at, stmt->text(5));
    if (pattern && !pattern(entry.relative_path)) continue;
    entry.size_bytes = current_size(entry, roots);
    entry.name = source_document_name(entry.relative_path);
    entries.push_back(std::move(entry));
    if (entries.size() >= max_count) break;
  }
  stmt->reset();
  return entries;
}

}  // namespace

std::string source_document_name(std::string_view relative_path) {
  std::string_view rest = relative_path;
  while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  // A trailing "." names the folder before it.
  while (rest.size() >= 2 && rest.substr(rest.size() - 2) == "/.") {
    rest.remove_suffix(2);
    while (!rest.empty() && rest.back() == '/') rest.remove_suffix(1);
  }
  const size_t slash = rest.rfind('/');
  std::string_view last = slash == std::string_view::npos ? rest : rest.substr(slash + 1);
  if (last.empty() || last == "." || last == "..") return std::string(relative_path);
  return std::string(last);
}

Result<std::vector<SourceDocumentEntry>> list_source_documents(AppState& state, const std::string& source_id,
                                                               const SourcePathMatcher& pattern, uint64_t max_count) {
  ZARVO_TRY_ASSIGN(SqliteConnection db, ensure_and_open_knowledge_catalog(state));
  HeldSourceRoots roots = held_source_roots(state);
  ZARVO_TRY_ASSIGN(auto entries, run_listing(db, roots, kCanonicalListing, source_id, pattern, max_count));
  if (!entries.empty()) return entries;
  return run_listing(db, roots, kBlockListing, source_id, pattern, max_count);
}

}  // namespace zarvo
