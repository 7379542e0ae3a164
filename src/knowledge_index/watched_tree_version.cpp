// The watched folders' version in the catalog's meta table.
#include "knowledge_index/watched_tree_version.h"

#include "knowledge_index/migration.h"
#include "knowledge_index/schema.h"

namespace zarvo {

namespace {

constexpr std::string_view kVersionKey = "watched_tree_version";

}  // namespace

Result<std::optional<std::string>> stored_watched_tree_version(AppState& state) {
  ZARVO_TRY_ASSIGN(SqliteConnection db, ensure_and_open_knowledge_catalog(state));
  return read_knowledge_meta(db, kVersionKey);
}

void note_watched_tree_version_due(AppState& state, std::string version) {
  (void)state.knowledge_index_jobs.with(
      [&](KnowledgeIndexJobFlags& flags) { flags.watched_tree_version_due = std::move(version); });
}

std::optional<std::string> take_watched_tree_version_due(AppState& state) {
  auto taken = state.knowledge_index_jobs.with(
      [](KnowledgeIndexJobFlags& flags) { return std::exchange(flags.watched_tree_version_due, std::nullopt); });
  return taken.ok() ? std::move(*taken) : std::nullopt;
}

Status store_watched_tree_version(AppState& state, const std::string& version) {
  ZARVO_TRY_ASSIGN(SqliteConnection db, ensure_and_open_knowledge_catalog(state));
  ZARVO_TRY_ASSIGN(SqliteStatement * unread, db.cached("SELECT 1 FROM knowledge_index_errors LIMIT 1"));
  ZARVO_TRY_ASSIGN(bool left_unread, unread->step());
  unread->reset();
  if (left_unread) return delete_knowledge_meta(db, kVersionKey);
  return write_knowledge_meta(db, kVersionKey, version);
}

}  // namespace zarvo
