#include "knowledge_index/sandbox_unread_sources.h"

#include "helpers/content_tools.h"
#include "helpers/sqlite_statement.h"

namespace zarvo {

Result<std::set<std::string>> sources_unread_for_sandbox(SqliteConnection& db) {
  // A recorded path is the source's root, or lies below it. The root is
  // compared without its trailing slashes, so "/" covers every path.
  ZARVO_TRY_ASSIGN(SqliteStatement * stmt,
                   db.cached("SELECT DISTINCT i.item_id FROM knowledge_items i JOIN knowledge_index_errors e "
                             "ON e.path = i.root_path OR substr(e.path, 1, length(rtrim(i.root_path, '/')) + 1) = "
                             "rtrim(i.root_path, '/') || '/' "
                             "WHERE i.kind = 'document-source' AND i.root_path IS NOT NULL AND i.root_path != '' "
                             "AND substr(e.message, 1, length(?1)) = ?1"));
  stmt->bind(1, kContentSandboxUnavailable);
  std::set<std::string> ids;
  while (true) {
    ZARVO_TRY_ASSIGN(bool row, stmt->step());
    if (!row) break;
    ZARVO_TRY_ASSIGN(std::string id, stmt->text(0));
    ids.insert(std::move(id));
  }
  stmt->reset();
  return ids;
}

Result<bool> files_unread_for_sandbox(SqliteConnection& db) {
  ZARVO_TRY_ASSIGN(SqliteStatement * stmt,
                   db.cached("SELECT 1 FROM knowledge_index_errors WHERE substr(message, 1, length(?1)) = ?1 LIMIT 1"));
  stmt->bind(1, kContentSandboxUnavailable);
  ZARVO_TRY_ASSIGN(bool row, stmt->step());
  stmt->reset();
  return row;
}

}  // namespace zarvo
