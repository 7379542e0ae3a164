// Registering document sources for the indexer's tests.
#include "support/document_sources.h"

#include <gtest/gtest.h>

#include "app_state/store_access.h"
#include "app_state/store_lists.h"
#include "records/document_source_record.h"
#include "support/temp_env.h"

namespace zarvo::testing {

void register_document_sources(AppState& state, const std::filesystem::path& knowledge_dir,
                               const std::vector<std::pair<std::string, std::filesystem::path>>& sources) {
  Json list = Json::array();
  std::vector<DocumentKnowledgeSourceRecord> records;
  for (const auto& [id, path] : sources) {
    list.push_back({{"id", id},
                    {"name", "Source " + id},
                    {"rootPath", path.string()},
                    {"updatedAt", "10"},
                    {"createdAt", "1"},
                    {"fileCount", 1}});
    DocumentKnowledgeSourceRecord record;
    record.id = id;
    record.name = "Source " + id;
    record.root_path = path.string();
    records.push_back(record);
  }
  write_file(knowledge_dir / "docs" / "sources.json", Json{{"sources", list}}.dump());
  ASSERT_TRUE(change_store(state, [&](AppStore& store) {
                store_list<DocumentKnowledgeSourceRecord>(store) = records;
                return true;
              }).ok());
}

}  // namespace zarvo::testing
