// The knowledge catalog database of a workspace: ".zarvo/index/
// knowledge_catalog.sqlite" under the workspace root, its schema and the
// column additions that bring a file of an older version up to date.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <string_view>

#include "app_state/app_state.h"
#include "core/result.h"
#include "helpers/held_folder.h"
#include "knowledge_index/catalog_connection.h"

namespace zarvo {

inline constexpr const char* kKnowledgeCatalogFileName = "knowledge_catalog.sqlite";

// The knowledge index folder (root / ".zarvo" / "index"); creates nothing.
Result<std::filesystem::path> knowledge_index_root(AppState& state);
// The same folder held open beneath the workspace root, with `make` made
// where missing (never the root itself: a removed space is not made again).
// A link in place of ".zarvo", of the folder or of one on the way is refused
// with the reason, never followed; without `make` a missing folder is a
// NotFound error.
Result<HeldFolder> held_knowledge_index_root(AppState& state, bool make = true);
// The same for a known workspace root.
std::filesystem::path knowledge_index_root_of(const std::filesystem::path& workspace_root);
// The app's own folder of a workspace: ".zarvo" right inside a space's root.
// It holds the workspace lock (the program's pid and its data folder), the
// knowledge index, the media jobs' database and the app's copies, whose files
// change with every write of theirs and are no one's documents. True for a
// folder of that name, but not for the default workspace base (home /
// ".zarvo"), which holds the spaces themselves.
bool is_workspace_app_folder(const std::filesystem::path& folder);
// True when the path names such a folder or lies in one. Every space keeps
// it in the same place below its root, and the spaces live inside the
// default space's folder, so walks and watches over a folder holding a
// workspace pass over those of any space, not only the active one's.
bool lies_in_a_workspace_app_folder(const std::filesystem::path& path);

// Creates the folder and file when missing, runs the schema batch and the
// column additions. A file found current (same device, inode and schema
// cookie as at its last ensure in this process) is not checked again; ensures
// of one file run one at a time.
// The catalog file is opened beneath the held index folder
// (`lease_catalog_beneath`); a link in its place is refused with the reason
// and left where it is.
Status ensure_knowledge_catalog(AppState& state);
// The same for `file` (one plain name) beneath a held folder.
Status ensure_knowledge_catalog_file(const HeldFolder& folder, std::string_view file);
// A connection on the file from the pool (`lease_catalog_file`); creates and
// migrates nothing.
Result<SqliteConnection> open_knowledge_catalog(AppState& state);
// Ensure, then open: the first step of every catalog operation.
Result<SqliteConnection> ensure_and_open_knowledge_catalog(AppState& state);

// Ensure, open, `statements(db)` inside one `SqliteTransaction` (IMMEDIATE),
// commit; rolled back unless committed.
template <class Fn>
Status in_catalog_transaction(AppState& state, Fn&& statements) {
  ZARVO_TRY_ASSIGN(SqliteConnection db, ensure_and_open_knowledge_catalog(state));
  ZARVO_TRY_ASSIGN(SqliteTransaction transaction, SqliteTransaction::begin(db));
  ZARVO_TRY_STATUS(statements(db));
  return transaction.commit();
}

// Adds `column` with `declaration` to `table` unless a column of exactly that
// name exists (case-sensitive). Table names are the program's own.
Status ensure_catalog_column(SqliteConnection& db, const char* table, const char* column, const char* declaration);

}  // namespace zarvo
