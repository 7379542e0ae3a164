// Canonical rows with their visual units and evidence on a real catalog:
// statuses, carried retry counts and delays, duplicates, evidence links.
#include "knowledge_index/visual_unit_store.h"

#include <gtest/gtest.h>

#include "helpers/time_ids.h"
#include "knowledge_index/schema.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"

namespace zarvo {
namespace {

Json page(const std::string& unit_id, int page_number, Json analysis) {
  return Json{{"schemaVersion", "zarvo.visual_manifest.v1"},
              {"source",
               {{"unitId", unit_id},
                {"unitKind", "pdf_page"},
                {"absolutePath", "/nowhere/a.pdf"},
                {"pageNumber", page_number},
                {"contentHash", "c"},
                {"renderedImageHash", "r" + std::to_string(page_number)}}},
              {"analysis", std::move(analysis)},
              {"factBlocks", Json::parse(R"([{"id":"f1","title":null,"kind":"table","text":"t"},
                                             {"id":"f2","kind":"table","bbox":null},{"kind":"x"}])")},
              {"retrievalProjection", Json::parse(R"([{"id":"rp_a","evidenceIds":["f9"]},
                                                      {"id":"rp_b","evidenceIds":["f2","f1"]}])")}};
}

CanonicalDocumentRow row_with(Json manifest) {
  CanonicalDocument d;
  d.source_id = "s";
  d.relative_path = "a.pdf";
  d.document_id = "s:a.pdf";
  d.absolute_path = "/nowhere/a.pdf";
  d.source_type = "pdf";
  d.content_origin = "visual_llm";
  d.parser_info = {"zarvo-canonical", "stage8-v2", "visual-semantic-manifest", false};
  d.visual_manifest = std::move(manifest);
  return canonical_document_row(d, "h", "1700000000000").value();
}

class VisualUnitStoreTest : public ::testing::Test {
 protected:
  void SetUp() override { state = testing::make_test_app_state(env, Json::object()); }
  std::vector<std::vector<std::string>> query(const std::string& sql) {
    auto db = ensure_and_open_knowledge_catalog(*state).value();
    auto stmt = prepare_statement(db, sql);
    EXPECT_TRUE(stmt.ok());
    std::vector<std::vector<std::string>> rows;
    while (stmt->step().value_or(false)) {
      std::vector<std::string> cells;
      for (int i = 0; i < sqlite_columns(sql); ++i) {
        auto t = stmt->is_null(i) ? std::optional<std::string>() : std::optional(stmt->text(i).value_or("#"));
        cells.push_back(t.value_or("NULL"));
      }
      rows.push_back(cells);
    }
    return rows;
  }
  static int sqlite_columns(const std::string& sql) {
    return int(std::count(sql.begin(), sql.begin() + sql.find(" FROM "), ',')) + 1;
  }
  testing::TempEnv env;
  std::unique_ptr<AppState> state;
};

TEST_F(VisualUnitStoreTest, StatusesEvidenceAndDuplicates) {
  Json pages = Json::array({
      page("u1", 1,
           {{"processingMode", "visual_llm"}, {"warnings", {"visual model request failed: x"}}, {"model", "m"}}),
      page("u2", 2, {{"processingMode", "metadata_only"}, {"warnings", {"Visual Model REQUEST FAILED: HTTP 500"}}}),
      page("u3", 3, {{"processingMode", "metadata_only"}, {"warnings", {"visual index is disabled"}}}),
      page("u1-again", 1, {{"processingMode", "visual_llm"}}),  // same physical key as u1
      Json{{"source", {{"documentId", "no unit id"}}}},
  });
  ASSERT_TRUE(replace_all_canonical_documents(*state, {row_with(Json{{"pages", pages}})}).ok());
  auto units = query(
      "SELECT unit_id, status, CAST(retry_count AS TEXT), last_error, model, indexed_at FROM knowledge_visual_units "
      "ORDER BY unit_id");
  ASSERT_EQ(units.size(), 3u);
  EXPECT_EQ(units[0], (std::vector<std::string>{"u1", "indexed", "0", "NULL", "m", "1700000000000"}));
  EXPECT_EQ(units[1],
            (std::vector<std::string>{"u2", "failed", "1", "Visual Model REQUEST FAILED: HTTP 500", "NULL", "NULL"}));
  EXPECT_EQ(units[2][1], "metadata_only");

  auto evidence = query(
      "SELECT evidence_id, projection_id, bbox_json, label, text FROM knowledge_visual_evidence "
      "WHERE unit_id = 'u1' ORDER BY evidence_id");
  ASSERT_EQ(evidence.size(), 2u);
  EXPECT_EQ(evidence[0], (std::vector<std::string>{"u1:f1", "rp_b", "NULL", "NULL", "t"}));
  EXPECT_EQ(evidence[1], (std::vector<std::string>{"u1:f2", "rp_b", "null", "table", ""}));
  EXPECT_TRUE(query("SELECT unit_id FROM knowledge_visual_units WHERE unit_id = 'u1-again'").empty());

  // The failed unit written again carries its count: 2, then 3, then 4.
  for (int64_t expected : {2, 3, 4}) {
    int64_t before = now_millis();
    ASSERT_TRUE(delete_file_visual_units(*state, {row_with(Json{{"pages", pages}})}).ok());
    auto failed =
        query("SELECT CAST(retry_count AS TEXT), next_retry_at FROM knowledge_visual_units WHERE unit_id = 'u2'");
    ASSERT_EQ(failed.size(), 1u);
    EXPECT_EQ(failed[0][0], std::to_string(expected));
    int64_t next = std::stoll(failed[0][1]);
    EXPECT_GE(next, before + visual_retry_delay_ms(expected));
    EXPECT_LE(next, now_millis() + visual_retry_delay_ms(expected));
  }
  EXPECT_EQ(visual_retry_delay_ms(1), 300000);
  EXPECT_EQ(visual_retry_delay_ms(2), 900000);
  EXPECT_EQ(visual_retry_delay_ms(3), 3600000);
  EXPECT_EQ(visual_retry_delay_ms(9), 21600000);

  auto rows = list_canonical_document_rows(*state, std::string("s")).value();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].document_id, "s:a.pdf");
  EXPECT_TRUE(list_canonical_document_rows(*state, std::string("other")).value().empty());

  ASSERT_TRUE(replace_all_canonical_documents(*state, {}).ok());
  EXPECT_TRUE(query("SELECT unit_id FROM knowledge_visual_units").empty());
  EXPECT_TRUE(query("SELECT document_id FROM knowledge_canonical_documents").empty());
}

TEST_F(VisualUnitStoreTest, AManifestWithoutPagesIsOneUnit) {
  auto single = page("img", 1, Json::object());
  single.erase("analysis");
  ASSERT_TRUE(delete_file_visual_units(*state, {row_with(single)}).ok());
  auto units = query("SELECT unit_id, status, provider FROM knowledge_visual_units");
  ASSERT_EQ(units.size(), 1u);
  EXPECT_EQ(units[0], (std::vector<std::string>{"img", "metadata_only", "NULL"}));
  ASSERT_TRUE(delete_file_visual_units(*state, {row_with(Json{{"pages", Json::array()}})}).ok());
  EXPECT_TRUE(query("SELECT unit_id FROM knowledge_visual_units").empty());
}

TEST_F(VisualUnitStoreTest, AReplaceOfTheSameRunKeepsTheAttemptItStored) {
  Json failed =
      page("u2", 2, {{"processingMode", "metadata_only"}, {"warnings", {"visual model request failed: 500"}}});
  CanonicalDocumentRow row = row_with(Json{{"pages", Json::array({failed})}});
  // The file indexing stores the document at once; the run's final replace
  // writes it again and must not count the one failed request twice.
  ASSERT_TRUE(delete_file_visual_units(*state, {row}).ok());
  const std::string sql =
      "SELECT CAST(retry_count AS TEXT), next_retry_at, last_attempted_at FROM knowledge_visual_units";
  auto stored = query(sql);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0][0], "1");
  ASSERT_TRUE(replace_all_canonical_documents(*state, {row}, {row}).ok());
  EXPECT_EQ(query(sql), stored);
  // A later run that requests it again counts on.
  ASSERT_TRUE(replace_all_canonical_documents(*state, {row}).ok());
  EXPECT_EQ(query(sql)[0][0], "2");
  // Units of other files are not kept.
  CanonicalDocumentRow other = row;
  other.absolute_path = "/nowhere/b.pdf";
  ASSERT_TRUE(replace_all_canonical_documents(*state, {row}, {other}).ok());
  EXPECT_EQ(query(sql)[0][0], "3");
}

}  // namespace
}  // namespace zarvo
