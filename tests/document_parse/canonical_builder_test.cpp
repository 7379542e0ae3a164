// The canonical document builder: blocks, language, identity, and the
// parsing services on 127.0.0.1 (body, order, fallbacks, failure lines).
#include "document_parse/canonical_builder.h"

#include <gtest/gtest.h>
#include <httplib.h>

#include <mutex>

#include "document_fixtures.h"
#include "support/loopback_server.h"

namespace zarvo {
namespace {

using Strings = std::vector<std::string>;
using Opt = std::optional<std::string>;

ParsedSection section_with(std::string text) {
  ParsedSection s;
  s.text = std::move(text);
  s.block_type = "plain-text";
  s.section_path = {"body"};
  s.page = 1;
  return s;
}

// The file opened as the indexer opens it, then made a document.
Result<std::optional<CanonicalDocument>> build_opened(const std::string& source_id, const std::filesystem::path& root,
                                                      const std::filesystem::path& file,
                                                      const VisualIndexSettings& visual,
                                                      const DocumentParserSettings& parser) {
  ZARVO_TRY_ASSIGN(OpenedFile opened, open_regular_file(file));
  return build_canonical_document(source_id, root, file, opened, visual, parser);
}

std::vector<std::pair<int64_t, int64_t>> spans(const std::vector<CanonicalBlock>& blocks) {
  std::vector<std::pair<int64_t, int64_t>> out;
  for (const auto& b : blocks) out.emplace_back(b.line_start, b.line_end);
  return out;
}

TEST(CanonicalBuilder, CutsSectionsIntoBlocks) {
  std::string thirty;
  for (int i = 0; i < 30; ++i) thirty += "0123456789\n";
  EXPECT_EQ(spans(cut_section_into_blocks(section_with(thirty))),
            (std::vector<std::pair<int64_t, int64_t>>{{1, 24}, {25, 30}}));
  auto gaps = cut_section_into_blocks(section_with("a\n\n\nb"));
  EXPECT_EQ(spans(gaps), (std::vector<std::pair<int64_t, int64_t>>{{1, 1}, {4, 4}}));
  EXPECT_EQ(gaps[1].text, "b");

  auto long_line = cut_section_into_blocks(section_with(std::string(5000, 'x') + "\ny"));
  ASSERT_EQ(long_line.size(), 2u);
  EXPECT_EQ(long_line[0].text.size(), 5000u);

  auto fits = cut_section_into_blocks(section_with(std::string(1000, 'a') + "\n" + std::string(597, 'b')));
  ASSERT_EQ(fits.size(), 1u);
  EXPECT_EQ(fits[0].text.size(), 1598u);
  EXPECT_EQ(cut_section_into_blocks(section_with(std::string(1000, 'a') + "\n" + std::string(598, 'b'))).size(), 2u);
  // Characters, not bytes: 1000 + 597 ideographs still fit.
  std::string han;
  for (int i = 0; i < 597; ++i) han += "字";
  EXPECT_EQ(cut_section_into_blocks(section_with(std::string(1000, 'a') + "\n" + han)).size(), 1u);

  auto crlf = cut_section_into_blocks(section_with("a\r\nb  \r\n"));
  ASSERT_EQ(crlf.size(), 1u);
  EXPECT_EQ(crlf[0].text, "a\nb");
  EXPECT_EQ(crlf[0].line_end, 2);
  EXPECT_TRUE(cut_section_into_blocks(section_with("")).empty());
}

TEST(CanonicalBuilder, DocumentLanguageFromBlocks) {
  auto with = [](Strings langs) {
    std::vector<CanonicalBlock> blocks;
    for (auto& l : langs) {
      CanonicalBlock b;
      if (!l.empty()) b.language = l;
      blocks.push_back(b);
    }
    return document_language_of_blocks(blocks);
  };
  EXPECT_EQ(with({"zh", "zh", "en"}), Opt("multilingual"));
  EXPECT_EQ(with({"zh", "zh", "zh", "en"}), Opt("zh"));
  EXPECT_EQ(with({"en", "en", "en", "multilingual"}), Opt("en"));
  EXPECT_EQ(with({"en", "multilingual"}), Opt("multilingual"));
  EXPECT_EQ(with({"", ""}), std::nullopt);
}

TEST(CanonicalBuilder, IdentityTitleAndLegalFacts) {
  testing::DocumentFolder dir;
  auto file = dir.write("sub/notes.TXT", "hello world\n");
  auto doc = build_opened("s1", dir.path(), file, {}, {}).value();
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->document_id, "s1:sub/notes.TXT");
  EXPECT_EQ(doc->source_type, "txt");
  EXPECT_EQ(doc->title, Opt("notes"));
  EXPECT_EQ(doc->absolute_path, file.string());
  EXPECT_EQ(doc->parser_info, (ParserInfo{"zarvo-canonical", "stage8-v2", "plain-text", false}));
  EXPECT_EQ(doc->language, Opt("en"));
  EXPECT_EQ(doc->content_origin, "native");

  auto law = dir.write("国务院关于修改部分行政法规的决定.md", "# 决定\n\n本决定自2020年5月1日起施行。\n");
  auto legal = build_opened("s1", dir.path(), law, {}, {}).value();
  ASSERT_TRUE(legal);
  EXPECT_EQ(legal->legal_metadata.document_type, Opt("law"));
  EXPECT_EQ(legal->legal_metadata.authority, Opt("国务院"));
  EXPECT_EQ(legal->legal_metadata.authority_level, 150);
  EXPECT_EQ(legal->legal_metadata.effective_date, Opt("2020-05-01"));

  EXPECT_EQ(relative_path_text("/a/b", "/a/b/c/d.md"), "c/d.md");
  EXPECT_EQ(relative_path_text("/a/b/", "/a/b/c/d.md"), "c/d.md");
  EXPECT_EQ(relative_path_text("/a/b", "/a/bc/d.md"), "/a/bc/d.md");
  EXPECT_EQ(relative_path_text("/x", "/a/b\\c.md"), "/a/b/c.md");
  EXPECT_EQ(build_opened("s", dir.path(), dir.write("report.final.pdf", "not a pdf"), {}, {}).value(), std::nullopt);
  EXPECT_FALSE(build_opened("s", dir.path(), dir.path() / "missing.md", {}, {}).ok());
  EXPECT_EQ(build_opened("s", dir.path(), dir.write("blank.md", "\n \n"), {}, {}).value(), std::nullopt);
}

TEST(CanonicalBuilder, ParserAnswerShapes) {
  auto pages = sections_from_parser_answer(Json::parse(R"({"blocks":[],"pages":[{"text":"one"},{"content":"two"}]})"),
                                           "docling", false);
  ASSERT_EQ(pages.size(), 2u);
  EXPECT_EQ(pages[1].section_path, (Strings{"page", "2"}));
  EXPECT_EQ(pages[1].page, 2);
  auto second_only =
      sections_from_parser_answer(Json::parse(R"({"pages":[{"x":1},{"content":"two"}]})"), "docling", false);
  ASSERT_EQ(second_only.size(), 1u);
  EXPECT_EQ(second_only[0].page, 2);
  EXPECT_TRUE(sections_from_parser_answer(Json::parse(R"({"text":"   "})"), "tika", true).empty());
  auto markdown = sections_from_parser_answer(Json::parse(R"({"markdown":"# T"})"), "tika", true);
  ASSERT_EQ(markdown.size(), 1u);
  EXPECT_EQ(markdown[0].block_type, "document");
  EXPECT_EQ(markdown[0].section_path, Strings{"tika"});
  EXPECT_TRUE(markdown[0].fallback_used);
  auto block = sections_from_parser_answer(
      Json::parse(R"({"blocks":[{"text":"t","type":"table","sectionPath":[1,"A"],"page":2.0,"confidence":0.5}]})"),
      "docling", false);
  ASSERT_EQ(block.size(), 1u);
  EXPECT_EQ(block[0].block_type, "table");
  EXPECT_EQ(block[0].section_path, Strings{"A"});
  EXPECT_EQ(block[0].page, std::nullopt);
  EXPECT_EQ(block[0].ocr_confidence, 0.5);
  auto negative = sections_from_parser_answer(
      Json::parse(R"({"pages":[{"a":1},{"b":1},{"text":"x","ocrConfidence":"s","confidence":0.9}]})"), "d", false);
  ASSERT_EQ(negative.size(), 1u);
  EXPECT_EQ(negative[0].page, 3);
  EXPECT_EQ(negative[0].ocr_confidence, std::nullopt);
}

// A parsing service on 127.0.0.1 answering each request with `answer`.
struct FakeParser {
  explicit FakeParser(std::string answer, int status = 200) {
    server.Post("/parse", [this, answer, status](const httplib::Request& req, httplib::Response& res) {
      std::lock_guard lock(mutex);
      bodies.push_back(req.body);
      auth.push_back(req.get_header_value("Authorization"));
      res.status = status;
      res.set_content(answer, "application/json");
    });
    port = testing::serve_on_loopback(server, thread);
  }
  ~FakeParser() {
    server.stop();
    thread.join();
  }
  std::string url() const { return "http://127.0.0.1:" + std::to_string(port) + "/parse"; }
  httplib::Server server;
  std::thread thread;
  int port = 0;
  std::mutex mutex;
  std::vector<std::string> bodies;
  std::vector<std::string> auth;
};

TEST(CanonicalBuilder, ParsingServicesInOrder) {
  testing::DocumentFolder dir;
  auto file = dir.write("a.docx", "not really a docx");
  FakeParser docling(R"({"blocks":[{"text":"from docling","sectionPath":["Intro"]}]})");
  FakeParser tika(R"({"text":"from tika"})");

  DocumentParserSettings settings;
  settings.tika_endpoint = tika.url();
  settings.docling_endpoint = "  ";
  settings.api_key = "parser-secret-key";
  auto doc = build_opened("s", dir.path(), file, {}, settings).value();
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->parser_info.strategy, "tika");
  EXPECT_TRUE(doc->parser_info.fallback_used);
  ASSERT_EQ(tika.bodies.size(), 1u);
  EXPECT_EQ(tika.auth[0], "Bearer parser-secret-key");
  EXPECT_EQ(tika.bodies[0],
            R"({"dataBase64":"bm90IHJlYWxseSBhIGRvY3g=","fileName":"a.docx","mimeType":)"
            R"("application/vnd.openxmlformats-officedocument.wordprocessingml.document","provider":"tika",)"
            R"("sourceType":"docx"})");

  settings.docling_endpoint = docling.url();
  doc = build_opened("s", dir.path(), file, {}, settings).value();
  EXPECT_EQ(doc->parser_info.strategy, "docling");
  EXPECT_FALSE(doc->parser_info.fallback_used);
  EXPECT_EQ(doc->blocks[0].section_path, Strings{"Intro"});
  EXPECT_EQ(tika.bodies.size(), 1u);

  // docling refuses the connection: one failure line, then tika.
  settings.docling_endpoint = "http://127.0.0.1:9/parse";
  ::testing::internal::CaptureStderr();
  doc = build_opened("s", dir.path(), file, {}, settings).value();
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(doc->parser_info.strategy, "tika");
  EXPECT_NE(err.find("[Zarvo document parser] docling failed: "), std::string::npos) << err;

  settings.docling_endpoint = "file:///etc/passwd";
  ::testing::internal::CaptureStderr();
  doc = build_opened("s", dir.path(), file, {}, settings).value();
  err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[Zarvo document parser] docling failed: unsupported endpoint scheme"), std::string::npos);

  // Images and PDFs never go to a service.
  settings.docling_endpoint = docling.url();
  size_t before = docling.bodies.size() + tika.bodies.size();
  for (auto name : {"x.PDF", "y.png", "z.WebP"})
    (void)build_opened("s", dir.path(), dir.write(name, "b"), {}, settings);
  EXPECT_EQ(docling.bodies.size() + tika.bodies.size(), before);
}

TEST(CanonicalBuilder, AServiceAnswerWithoutBlocksEndsTheSearch) {
  testing::DocumentFolder dir;
  auto file = dir.write("a.md", "local text");
  FakeParser empty_block(R"({"blocks":[{"text":""}]})", 500);
  DocumentParserSettings settings;
  settings.docling_endpoint = empty_block.url();
  EXPECT_EQ(build_opened("s", dir.path(), file, {}, settings).value(), std::nullopt);

  FakeParser nothing(R"({"status":"busy"})");
  settings.docling_endpoint = nothing.url();
  auto doc = build_opened("s", dir.path(), file, {}, settings).value();
  ASSERT_TRUE(doc);
  EXPECT_EQ(doc->parser_info.strategy, "plain-text");
}

}  // namespace
}  // namespace zarvo
