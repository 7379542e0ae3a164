// The canonical document's JSON form: compact writing in declared order,
// camelCase-only reading, defaults, array forms and the manifest selection.
#include "document_parse/canonical_document_record.h"

#include <gtest/gtest.h>

namespace zarvo {
namespace {

CanonicalDocument sample_document() {
  CanonicalDocument d;
  d.document_id = "src:a/b.md";
  d.source_id = "src";
  d.absolute_path = "/x/a/b.md";
  d.relative_path = "a/b.md";
  d.source_type = "md";
  d.content_origin = "native";
  d.parser_info = {"zarvo-canonical", "stage8-v2", "markdown", false};
  CanonicalBlock block;
  block.block_type = "paragraph";
  block.section_path = {"Title"};
  block.line_start = 1;
  block.line_end = 2;
  block.text = "hello";
  block.content_origin = "native";
  d.blocks.push_back(block);
  return d;
}

TEST(CanonicalDocumentRecord, WritesCompactInDeclaredOrder) {
  auto d = sample_document();
  auto text = serialize_canonical_document(d).value();
  EXPECT_EQ(text,
            R"({"documentId":"src:a/b.md","sourceId":"src","absolutePath":"/x/a/b.md","relativePath":"a/b.md",)"
            R"("sourceType":"md","title":null,"language":null,"contentOrigin":"native","ocrAverageConfidence":null,)"
            R"("legalMetadata":{"jurisdiction":null,"authority":null,"authorityLevel":null,"effectiveDate":null,)"
            R"("expiryDate":null,"documentType":null,"isSuperseded":false},)"
            R"("parserInfo":{"parserName":"zarvo-canonical","parserVersion":"stage8-v2","strategy":"markdown",)"
            R"("fallbackUsed":false},"blocks":[{"blockType":"paragraph","sectionPath":["Title"],"page":null,)"
            R"("lineStart":1,"lineEnd":2,"text":"hello","language":null,"contentOrigin":"native",)"
            R"("ocrConfidence":null}],"attachments":[]})");
  EXPECT_EQ(parse_canonical_document(text).value(), d);

  d.visual_manifest = Json::parse(R"({"schemaVersion":"zarvo.visual_manifest.v1"})");
  d.ocr_average_confidence = std::numeric_limits<double>::infinity();
  auto with_manifest = serialize_canonical_document(d).value();
  EXPECT_NE(with_manifest.find(R"("ocrAverageConfidence":null)"), std::string::npos);
  EXPECT_NE(with_manifest.find(R"(,"visualManifest":{"schemaVersion":"zarvo.visual_manifest.v1"}})"),
            std::string::npos);
}

TEST(CanonicalDocumentRecord, ReadingRules) {
  auto base = Json::parse(serialize_canonical_document(sample_document()).value());
  auto read = [](const Json& v) { return parse_canonical_document(v.dump()); };

  auto no_title = base;
  no_title.erase("title");
  EXPECT_EQ(read(no_title).value().title, std::nullopt);

  auto no_legal = base;
  no_legal.erase("legalMetadata");
  EXPECT_EQ(read(no_legal).value().legal_metadata, LegalMetadata{});

  auto null_manifest = base;
  null_manifest["visualManifest"] = nullptr;
  auto doc = read(null_manifest).value();
  EXPECT_EQ(doc.visual_manifest, std::nullopt);
  EXPECT_EQ(serialize_canonical_document(doc).value().find("visualManifest"), std::string::npos);

  auto integer_confidence = base;
  integer_confidence["blocks"][0]["ocrConfidence"] = 1;
  EXPECT_EQ(read(integer_confidence).value().blocks[0].ocr_confidence, 1.0);

  struct Bad {
    Json value;
    std::string fragment;
  };
  auto no_blocks = base;
  no_blocks.erase("blocks");
  auto null_legal = base;
  null_legal["legalMetadata"] = nullptr;
  auto snake = base;
  snake.erase("documentId");
  snake["document_id"] = "src:a/b.md";
  auto float_page = base;
  float_page["blocks"][0]["page"] = 3.0;
  const Bad bad[] = {
      {no_blocks, "missing field `blocks`"},
      {null_legal, "invalid type: null"},
      {snake, "missing field `documentId`"},
      {float_page, "invalid type"},
      {Json::array({"a", "b"}), "invalid length 2, expected struct CanonicalDocument with 14 elements"},
      {Json::parse(R"({"documentId":"a","documentId":"b"})"), "duplicate field `documentId`"},
      {Json("text"), "invalid type"},
  };
  for (const auto& b : bad) {
    std::string text = b.value.is_object() && b.fragment.starts_with("duplicate")
                           ? R"({"documentId":"a","documentId":"b"})"
                           : b.value.dump();
    auto r = parse_canonical_document(text);
    ASSERT_FALSE(r.ok()) << text;
    EXPECT_NE(r.error().find(b.fragment), std::string::npos) << r.error();
    EXPECT_NE(r.error().find("line 1 column"), std::string::npos) << r.error();
  }
  auto short_parser = parse_canonical_document(R"({"parserInfo":["a","b"]})");
  ASSERT_FALSE(short_parser.ok());
  EXPECT_NE(short_parser.error().find("struct ParserInfo with 4 elements"), std::string::npos);
}

TEST(CanonicalDocumentRecord, OriginSummaryAndOcrMean) {
  auto blocks_with = [](std::initializer_list<std::string> origins) {
    std::vector<CanonicalBlock> blocks;
    for (const auto& o : origins) {
      CanonicalBlock b;
      b.content_origin = o;
      blocks.push_back(b);
    }
    return blocks;
  };
  EXPECT_EQ(summarize_content_origin(blocks_with({"native", "ocr"})), "mixed");
  EXPECT_EQ(summarize_content_origin(blocks_with({"visual_llm", "visual_llm"})), "visual_llm");
  EXPECT_EQ(summarize_content_origin(blocks_with({"ocr"})), "ocr");
  EXPECT_EQ(summarize_content_origin(blocks_with({"other", "x"})), "native");
  EXPECT_EQ(summarize_content_origin({}), "native");

  auto blocks = blocks_with({"ocr", "ocr", "native"});
  EXPECT_EQ(average_ocr_confidence(blocks), std::nullopt);
  blocks[0].ocr_confidence = 0.5;
  blocks[1].ocr_confidence = 1.0;
  EXPECT_DOUBLE_EQ(*average_ocr_confidence(blocks), 0.75);
}

TEST(CanonicalDocumentRecord, SelectsManifestPagesByIntegerPageNumber) {
  std::vector<Json> pages = {Json::parse(R"({"source":{"pageNumber":1}})"),
                             Json::parse(R"({"source":{"pageNumber":2}})"),
                             Json::parse(R"({"source":{"pageNumber":2.0}})"),
                             Json::parse(R"({"source":{"pageNumber":"2"}})"),
                             Json::parse(R"({"source":{"pageNumber":18446744073709551615}})"),
                             Json::parse(R"({"other":1})")};
  auto two = select_manifest_pages(pages, 2);
  ASSERT_EQ(two.size(), 1u);
  EXPECT_EQ(two[0], &pages[1]);
  EXPECT_EQ(select_manifest_pages(pages, std::nullopt).size(), pages.size());
}

}  // namespace
}  // namespace zarvo
