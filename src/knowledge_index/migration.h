// Index versions kept in `knowledge_meta`, the migration a stored index needs
// after a version change, and the records of migration success and failure.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "app_state/app_state.h"
#include "core/result.h"
#include "knowledge_index/catalog_connection.h"

namespace zarvo {

// From no work to the most work; the codes order them.
enum class IndexMigrationKind {
  current,
  schema_only,
  fts_rebuild,
  block_anchor_rebuild,
  canonical_reparse,
  full_rebuild
};

constexpr std::array<std::string_view, 6> variant_names(IndexMigrationKind) {
  return {"current", "schema_only", "fts_rebuild", "block_anchor_rebuild", "canonical_reparse", "full_rebuild"};
}
std::string_view migration_kind_name(IndexMigrationKind kind);

struct IndexVersionKey {
  std::string_view key;
  std::string_view current;
};

// The nine version keys in the order they are read.
inline constexpr std::array<IndexVersionKey, 9> kIndexVersionKeys = {{
    {"schema_version", "1"},
    {"index_format_version", "2"},
    {"canonical_schema_version", "1"},
    {"parser_pipeline_version", "1"},
    {"chunk_anchor_rule_version", "1"},
    {"rerank_policy_version", "1"},
    {"visual_schema_version", "zarvo.visual_manifest.v1"},
    {"visual_prompt_version", "visual-manifest-v2-zh"},
    {"visual_projection_version", "1"},
}};

struct StoredIndexVersions {
  int64_t block_count = 0;
  int64_t item_count = 0;
  // By the order of `kIndexVersionKeys`; absent when the key has no row.
  std::array<std::optional<std::string>, 9> values;
};

IndexMigrationKind select_migration_kind(const StoredIndexVersions& stored);

// Operations on the active workspace's catalog (ensured and opened each time).
Result<IndexMigrationKind> check_index_versions(AppState& state);
Status complete_schema_only_migration(AppState& state);
Status record_migration_success(AppState& state, IndexMigrationKind kind);
Status record_migration_failure(AppState& state, IndexMigrationKind kind, const std::string& error);
Result<bool> canonical_cache_versions_current(AppState& state);

// On an open connection.
Result<std::optional<std::string>> read_knowledge_meta(SqliteConnection& db, std::string_view key);
Status write_knowledge_meta(SqliteConnection& db, std::string_view key, std::string_view value);
Status delete_knowledge_meta(SqliteConnection& db, std::string_view key);
Status stamp_current_index_versions(SqliteConnection& db);

}  // namespace zarvo
