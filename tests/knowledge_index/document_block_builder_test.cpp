// A canonical document into block rows (ids, skipped blocks, vectors, the
// visual fields found in the manifest), and the unprojected-manifest queries
// on a real catalog.
#include "knowledge_index/document_block_builder.h"

#include <gtest/gtest.h>

#include "knowledge_index/canonical_store.h"
#include "knowledge_index/document_block_writers.h"
#include "knowledge_index/schema.h"
#include "knowledge_index/visual_staleness.h"
#include "support/temp_env.h"
#include "support/test_app_state.h"
#include "workspace/text_embedding.h"

namespace zarvo {
namespace {

CanonicalBlock block(std::string text, std::string type = "paragraph", std::vector<std::string> section = {"S"},
                     std::optional<int64_t> page = std::nullopt, std::string origin = "native") {
  CanonicalBlock b;
  b.text = std::move(text);
  b.block_type = std::move(type);
  b.section_path = std::move(section);
  b.page = page;
  b.content_origin = std::move(origin);
  b.line_start = 1;
  b.line_end = 2;
  return b;
}

CanonicalDocument doc() {
  CanonicalDocument d;
  d.document_id = "s:a.md";
  d.source_id = "s";
  d.absolute_path = "/r/a.md";
  d.relative_path = "a.md";
  d.source_type = "md";
  d.title = "Title";
  d.language = "en";
  d.content_origin = "native";
  d.legal_metadata.authority = "court";
  d.legal_metadata.is_superseded = true;
  return d;
}

TEST(DocumentBlockBuilder, RowsKeepTheirPlacesAndCarryTheDocument) {
  CanonicalDocument d = doc();
  d.blocks = {block("First \"part\""), block("  \n "), block("third", "heading", {"A", "B"}, 4)};
  d.blocks[2].language = "zh";
  d.blocks[2].ocr_confidence = 0.5;
  auto rows = build_document_blocks(d, "My source", "/r", "77").value();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_EQ(rows[0].block_id, "s:a.md#0");
  EXPECT_EQ(rows[1].block_id, "s:a.md#2");
  EXPECT_EQ(rows[1].block_index, 2);
  EXPECT_EQ(rows[0].language, "en");
  EXPECT_EQ(rows[1].language, "zh");
  EXPECT_EQ(rows[1].ocr_confidence, 0.5);
  EXPECT_EQ(rows[1].page, 4);
  EXPECT_EQ(rows[1].section_path_json, R"(["A","B"])");
  EXPECT_EQ(rows[0].file_extension, "md");
  EXPECT_EQ(rows[0].source_name, "My source");
  EXPECT_EQ(rows[0].root_path, "/r");
  EXPECT_EQ(rows[0].authority, "court");
  EXPECT_TRUE(rows[0].is_superseded);
  EXPECT_EQ(rows[0].evidence_refs_json, "[]");
  EXPECT_EQ(rows[0].visual_unit_id, std::nullopt);
  EXPECT_EQ(rows[0].normalized_text, normalize_search_text("First \"part\""));
  EXPECT_EQ(rows[0].updated_at, "77");
  EXPECT_EQ(Json::parse(rows[0].semantic_vector_json).get<std::vector<double>>(),
            local_hash_embedding("Title\nparagraph\nFirst \"part\""));

  d.title.reset();
  EXPECT_EQ(build_document_blocks(d, "", "/r", "1").value()[0].semantic_vector_json,
            semantic_vector_text("\nparagraph\nFirst \"part\""));
}

TEST(DocumentBlockBuilder, VisualBlocksFindTheirUnitAndEvidence) {
  Json page1 = {{"source", {{"unitId", "u1"}, {"sourceDocumentId", "sd"}, {"pageNumber", 1}}},
                {"retrievalProjection", Json::array({{{"id", "rp_a"}, {"evidenceIds", {" e1 ", "", 5, "e2"}}}})}};
  Json page2 = {{"source", {{"unitId", "u2"}, {"sourceDocumentId", " "}, {"pageNumber", 2}}},
                {"retrievalProjection",
                 Json::array({{{"id", "rp_x"}, {"purpose", "chart"}, {"evidenceIds", {"by-purpose"}}},
                              {{"purpose", "table"}, {"evidenceIds", {"no-id"}}},
                              {{"id", "rp_b"}, {"evidenceIds", {"by-id"}}}})}};
  CanonicalDocument d = doc();
  d.visual_manifest = Json{{"pages", {page1, page2}}};
  d.blocks = {
      block("on page two by id", "image.summary", {"x", "rp_b"}, 2, "visual_llm"),
      block("on page two by purpose", "image.chart", {"other"}, 2, "visual_llm"),
      block("empty section path", "image.summary", {}, 2, "visual_llm"),
      block("no such page", "image.summary", {"rp_a"}, 9, "visual_llm"),
      block("no page: first page that gives", "image.summary", {"rp_a"}, std::nullopt, "visual_llm"),
      block("native block", "paragraph", {"rp_a"}, 1, "native"),
  };
  auto rows = build_document_blocks(d, "src", "/r", "1").value();
  ASSERT_EQ(rows.size(), 6u);
  struct Expect {
    std::optional<std::string> unit, source_document;
    std::string evidence;
  };
  const Expect expected[] = {
      {"u2", std::nullopt, R"(["by-id"])"}, {"u2", std::nullopt, R"(["by-purpose"])"},
      {"u2", std::nullopt, R"(["no-id"])"}, {std::nullopt, std::nullopt, "[]"},
      {"u1", "sd", R"(["e1","e2"])"},       {std::nullopt, std::nullopt, "[]"},
  };
  for (size_t i = 0; i < rows.size(); ++i) {
    EXPECT_EQ(rows[i].visual_unit_id, expected[i].unit) << rows[i].text;
    EXPECT_EQ(rows[i].source_document_id, expected[i].source_document) << rows[i].text;
    EXPECT_EQ(rows[i].evidence_refs_json, expected[i].evidence) << rows[i].text;
  }

  // A manifest without "pages" is its own single page.
  d.visual_manifest = page1;
  d.blocks = {block("single", "image.summary", {"rp_a"}, 7, "visual_llm")};
  auto single = build_document_blocks(d, "src", "/r", "1").value();
  EXPECT_EQ(single[0].visual_unit_id, "u1");
  EXPECT_EQ(single[0].evidence_refs_json, R"(["e1","e2"])");
}

TEST(UnprojectedVisualManifests, DocumentsWithAManifestAndNoBlocks) {
  testing::TempEnv env;
  auto state = testing::make_test_app_state(env, Json::object());
  EXPECT_FALSE(has_unprojected_visual_manifests(*state).value());
  auto insert = [&](const std::string& id, bool manifest) {
    CanonicalDocument d = doc();
    d.document_id = id;
    if (manifest) d.visual_manifest = Json{{"pages", Json::array()}};
    auto row = canonical_document_row(d, "h", "1").value();
    auto db = ensure_and_open_knowledge_catalog(*state).value();
    ASSERT_TRUE(insert_canonical_document_row(db, row).ok());
  };
  insert("s:b", true);
  insert("s:a", true);
  insert("s:plain", false);
  EXPECT_TRUE(has_unprojected_visual_manifests(*state).value());
  EXPECT_EQ(documents_missing_visual_blocks(*state).value(), (std::vector<std::string>{"s:a", "s:b"}));

  CanonicalDocument a = doc();
  a.document_id = "s:a";
  a.blocks = {block("projected")};
  ASSERT_TRUE(replace_document_blocks(*state, build_document_blocks(a, "src", "/r", "1").value(), false).ok());
  EXPECT_EQ(documents_missing_visual_blocks(*state).value(), (std::vector<std::string>{"s:b"}));
  a.document_id = "s:b";
  ASSERT_TRUE(replace_document_blocks(*state, build_document_blocks(a, "src", "/r", "1").value(), false).ok());
  EXPECT_FALSE(has_unprojected_visual_manifests(*state).value());
}

}  // namespace
}  // namespace zarvo
