// The canonical store on a real catalog file: rows written and read back by
// position, and the strict and by-hash parse-cache lookups.
#include "knowledge_index/canonical_store.h"

#include <gtest/gtest.h>

#include "knowledge_index/migration.h"
#include "knowledge_index/schema.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

CanonicalDocument document_with(const std::string& version, const std::string& strategy) {
  CanonicalDocument d;
  d.source_id = "src";
  d.relative_path = "laws/a.MD";
  d.document_id = "src:laws/a.MD";
  d.absolute_path = "/w/laws/a.MD";
  d.source_type = "md";
  d.content_origin = "native";
  d.parser_info = {"zarvo-canonical", version, strategy, false};
  d.legal_metadata.is_superseded = true;
  d.legal_metadata.document_type = "law";
  return d;
}

class CanonicalStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { state = testing::make_test_app_state(env, Json::object()); }
  void insert(const CanonicalDocument& d, const std::string& updated_at, const std::string& id_suffix = "") {
    auto row = canonical_document_row(d, "hash1", updated_at).value();
    row.document_id += id_suffix;
    auto db = ensure_and_open_knowledge_catalog(*state).value();
    ASSERT_TRUE(insert_canonical_document_row(db, row).ok());
  }
  testing::TempEnv env;
  std::unique_ptr<AppState> state;
};

TEST_F(CanonicalStoreTest, RowsReadBackByPosition) {
  auto d = document_with("stage8-v2", "plain-text");
  auto row = canonical_document_row(d, "hash1", "1700000000000").value();
  EXPECT_EQ(row.file_extension, "md");
  EXPECT_EQ(row.authority_level, std::nullopt);
  EXPECT_TRUE(row.is_superseded);
  insert(d, "1700000000000");
  auto db = ensure_and_open_knowledge_catalog(*state).value();
  auto stmt =
      prepare_statement(db, std::string("SELECT ") + kCanonicalDocumentColumns + " FROM knowledge_canonical_documents");
  ASSERT_TRUE(stmt.ok());
  ASSERT_TRUE(stmt->step().value());
  EXPECT_EQ(read_canonical_document_row(*stmt).value(), row);

  ASSERT_TRUE(db.exec("UPDATE knowledge_canonical_documents SET authority_level = 'x'").ok());
  auto bad =
      prepare_statement(db, std::string("SELECT ") + kCanonicalDocumentColumns + " FROM knowledge_canonical_documents");
  ASSERT_TRUE(bad->step().value());
  EXPECT_FALSE(read_canonical_document_row(*bad).ok());
}

TEST_F(CanonicalStoreTest, StrictAndByHashLookups) {
  ASSERT_TRUE(ensure_knowledge_catalog(*state).ok());
  {
    auto db = open_knowledge_catalog(*state).value();
    ASSERT_TRUE(stamp_current_index_versions(db).ok());
  }
  insert(document_with("stage7", "old"), "1700000000000");
  EXPECT_EQ(find_cached_canonical_document(*state, "/w/laws/a.MD", "hash1").value(), std::nullopt);
  auto by_hash = find_canonical_document_by_hash(*state, "/w/laws/a.MD", "hash1").value();
  ASSERT_TRUE(by_hash);
  EXPECT_EQ(by_hash->parser_info.parser_version, "stage7");

  // Two rows of the same file and content: the later one wins by hash.
  insert(document_with("stage8-v2", "newer"), "1700000005000", "#second");
  EXPECT_EQ(find_canonical_document_by_hash(*state, "/w/laws/a.MD", "hash1").value()->parser_info.strategy, "newer");
  auto strict = find_cached_canonical_document(*state, "/w/laws/a.MD", "hash1").value();
  ASSERT_TRUE(strict);
  EXPECT_EQ(strict->parser_info.strategy, "newer");
  EXPECT_EQ(find_cached_canonical_document(*state, "/w/laws/a.MD", "other").value(), std::nullopt);

  // Versions that do not allow reuse: no document, even for a match.
  {
    auto db = open_knowledge_catalog(*state).value();
    ASSERT_TRUE(write_knowledge_meta(db, "canonical_schema_version", "2").ok());
  }
  EXPECT_EQ(find_cached_canonical_document(*state, "/w/laws/a.MD", "hash1").value(), std::nullopt);

  {
    auto db = open_knowledge_catalog(*state).value();
    ASSERT_TRUE(db.exec("UPDATE knowledge_canonical_documents SET canonical_json = '{not json'").ok());
  }
  EXPECT_FALSE(find_canonical_document_by_hash(*state, "/w/laws/a.MD", "hash1").ok());
}

}  // namespace
}  // namespace zarvo
