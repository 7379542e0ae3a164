// Registering document sources for the indexer's tests.
#include "support/document_sources.h"

#include <gtest/gtest.h>

#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "records/document_source_record.h"
#include "support/temp_env.h"
#include "workspace/document_source_entries.h"
#include "file_refs/document_source_seal.h"
#include "helpers/folder_files.h"
#include "helpers/sqlite_connection.h"
#include "helpers/sqlite_statement.h"
#include "knowledge_index/indexer_runs.h"
#include "knowledge_index/schema.h"

namespace zarvo::testing {

void write_sealed_registry(const std::filesystem::path& knowledge_dir,
                           const std::vector<std::pair<std::string, std::filesystem::path>>& sources) {
  Json list = Json::array();
  for (const auto& [id, path] : sources)
    list.push_back({{"id", id},
                    {"name", "Source " + id},
                    {"rootPath", path.string()},
                    {"updatedAt", "10"},
                    {"createdAt", "1"},
                    {"fileCount", 1}});
  write_file(knowledge_dir / "docs" / "sources.json", Json{{"sources", list}}.dump());
  seal_registered_sources(knowledge_dir);
}

void register_document_sources(AppState& state, const std::filesystem::path& knowledge_dir,
                               const std::vector<std::pair<std::string, std::filesystem::path>>& sources) {
  write_sealed_registry(knowledge_dir, sources);
  std::vector<DocumentKnowledgeSourceRecord> records;
  for (const auto& [id, path] : sources) {
    DocumentKnowledgeSourceRecord record;
    record.id = id;
    record.name = "Source " + id;
    record.root_path = path.string();
    records.push_back(record);
  }
  ASSERT_TRUE(change_store(state, [&](AppStore& store) {
                store_list<DocumentKnowledgeSourceRecord>(store) = records;
                return true;
              }).ok());
}

void seal_registered_sources(const std::filesystem::path& knowledge_dir) {
  const std::filesystem::path file = knowledge_dir / "docs" / "sources.json";
  std::optional<Json> registry = read_json_file(file);
  ASSERT_TRUE(registry) << file;
  Json* list = registry->is_array() ? &*registry : (registry->is_object() ? &(*registry)["sources"] : nullptr);
  ASSERT_TRUE(list && list->is_array()) << file;
  for (Json& entry : *list) {
    if (!entry.is_object() || !entry.contains("id") || !entry["id"].is_string()) continue;
    const Json* root =
        entry.contains("rootPath") ? &entry["rootPath"] : (entry.contains("root_path") ? &entry["root_path"] : nullptr);
    if (!root || !root->is_string()) continue;
    // A folder the test makes later is sealed for where it will lie.
    std::error_code ec;
    const std::filesystem::path real = std::filesystem::weakly_canonical(root->get<std::string>(), ec);
    if (ec) continue;
    entry[kRootSealMember] = document_source_seal(entry["id"].get<std::string>(), real);
  }
  write_file(file, registry->dump());
}

int64_t indexed_blocks_holding(AppState& state, const std::string& word) {
  EXPECT_TRUE(rebuild_knowledge_index(state, true).ok());
  auto db = ensure_and_open_knowledge_catalog(state);
  EXPECT_TRUE(db.ok()) << db.error();
  if (!db.ok()) return -1;
  SqliteStatement count(*db, "SELECT count(*) FROM knowledge_document_blocks WHERE text LIKE ?1");
  count.bind(1, "%" + word + "%");
  EXPECT_TRUE(count.step().value_or(false));
  return count.integer(0).value_or(-1);
}

}  // namespace zarvo::testing
