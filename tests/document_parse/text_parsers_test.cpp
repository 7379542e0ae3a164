// The built-in parsers over small real files: the dispatch table and text
// forms, Word, PowerPoint, e-mail and ZIP archives, with their caps.
#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "core/cancel_scope.h"
#include "document_fixtures.h"
#include "document_parse/email_document.h"
#include "document_parse/office_documents.h"
#include "document_parse/parse_dispatch.h"
#include "document_parse/text_forms.h"
#include "document_parse/zip_archive_document.h"
#include "helpers/child_process.h"

namespace zarvo {
namespace {

using testing::DocumentFolder;
using Strings = std::vector<std::string>;
using Opt = std::optional<std::string>;

std::vector<ParsedSection> sections_of(const SectionsResult& r) {
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
  if (!r.ok() || !r.value()) return {};
  return *r.value();
}

TEST(DocumentTextForms, MarkupLanguageMimeAndBlockText) {
  EXPECT_EQ(strip_markup_tags("a<b>c</b>d"), "a c d");
  EXPECT_EQ(strip_markup_tags("1 > 0"), "1   0");
  EXPECT_EQ(strip_markup_tags("x < y"), "x ");
  EXPECT_EQ(strip_markup_tags("<p>Hello</p>"), " Hello ");
  EXPECT_EQ(strip_markup_tags("a &amp; b"), "a &amp; b");

  struct Lang {
    std::string text;
    Opt expected;
  };
  const Lang langs[] = {
      {"Hello", "en"},
      {"中文", "zh"},
      {"中文ab", "zh"},
      {"This is a long English sentence with 中文字", "en"},
      {"这是一个中文句子 with English words", "multilingual"},
      {"12345", std::nullopt},
      {"<p>Hello</p>", "en"},
  };
  for (const auto& l : langs) EXPECT_EQ(detect_text_language(l.text), l.expected) << l.text;

  EXPECT_EQ(mime_type_of_path("a.JPEG"), "image/jpeg");
  EXPECT_EQ(mime_type_of_path("a.json"), "application/octet-stream");
  EXPECT_EQ(mime_type_of_path("README"), "application/octet-stream");
  EXPECT_EQ(mime_type_of_path("x.docx"), "application/vnd.openxmlformats-officedocument.wordprocessingml.document");

  EXPECT_EQ(json_block_text(Json::parse(R"({"text":5,"content":"x"})")), Opt("x"));
  EXPECT_EQ(json_block_text(Json::parse(R"({"body":""})")), Opt(""));
  EXPECT_EQ(json_block_text(Json::parse(R"({"markdown":" m "})")), Opt(" m "));
  EXPECT_EQ(json_block_text(Json::parse(R"(["text"])")), std::nullopt);
}

TEST(DocumentDispatch, TextKindsByExtension) {
  DocumentFolder dir;
  VisualIndexSettings settings;
  auto parse = [&](const std::string& name, const std::string& bytes, const std::string& ext) {
    auto path = dir.write(name, bytes);
    auto out = parse_document_by_type("s", name, path, ext, settings);
    EXPECT_TRUE(out.ok()) << name;
    return out.ok() ? out.value().sections : std::nullopt;
  };
  auto md = parse("notes.MD", "# Title\nbody", "md");
  ASSERT_TRUE(md && md->size() == 1);
  EXPECT_EQ((*md)[0].strategy, "plain-text");
  EXPECT_EQ((*md)[0].block_type, "plain-text");
  EXPECT_EQ((*md)[0].section_path, Strings{"body"});
  EXPECT_EQ((*md)[0].page, 1);

  EXPECT_FALSE(parse("report.xls", std::string("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1\xff\xfe", 10), "xls"));
  auto xls_text = parse("plain.xls", "a\tb", "xls");
  ASSERT_TRUE(xls_text);
  EXPECT_EQ((*xls_text)[0].strategy, "plain-text-fallback");

  auto empty = parse("empty.txt", "", "txt");
  ASSERT_TRUE(empty && empty->size() == 1);
  EXPECT_EQ((*empty)[0].text, "");
  EXPECT_EQ((*empty)[0].language, std::nullopt);

  auto bom = parse("bom.txt", "\xEF\xBB\xBFhi", "txt");
  EXPECT_EQ((*bom)[0].text, "\xEF\xBB\xBFhi");

  auto html = parse("page.html", "<p>Hello</p>", "html");
  EXPECT_EQ((*html)[0].text, " Hello ");
  EXPECT_EQ((*html)[0].strategy, "html");
  EXPECT_EQ((*html)[0].language, Opt("en"));

  auto tsv = parse("Data.TSV", "a\tb\n1\t2", "tsv");
  EXPECT_EQ((*tsv)[0].strategy, "TSV");
  EXPECT_EQ((*tsv)[0].block_type, "TSV");
  EXPECT_EQ((*tsv)[0].section_path, (Strings{"sheet", "Sheet1"}));
  EXPECT_EQ((*tsv)[0].text, "a\tb\n1\t2");

  auto missing = parse_document_by_type("s", "gone.txt", dir.path() / "gone.txt", "txt", settings);
  EXPECT_FALSE(missing.ok());
}

TEST(OfficeDocuments, WordAndPowerPoint) {
  DocumentFolder dir;
  auto docx = sections_of(parse_docx_file(dir.write_zip("a.docx", testing::docx_entries({"Hel", "lo"}))));
  ASSERT_EQ(docx.size(), 1u);
  EXPECT_EQ(docx[0].strategy, "docx-zip-xml");
  EXPECT_EQ(docx[0].block_type, "docx-body");
  EXPECT_NE(docx[0].text.find("Hel"), std::string::npos);
  EXPECT_EQ(docx[0].text.find("Hello"), std::string::npos);  // runs come apart
  EXPECT_EQ(docx[0].attachment_path, std::nullopt);

  auto bytes = testing::zip_bytes(testing::docx_entries({"Hel", "lo"}));
  auto outer = ZipArchive::open_bytes(testing::zip_bytes({{"docs/a.docx", bytes}}));
  ASSERT_TRUE(outer.ok()) << outer.error();
  auto entry = sections_of(parse_docx_bytes("docs/a.docx", bytes, *outer));
  ASSERT_EQ(entry.size(), 1u);
  EXPECT_EQ(entry[0].strategy, "zip-docx");
  EXPECT_EQ(entry[0].section_path, (Strings{"body", "docs/a.docx"}));
  EXPECT_EQ(entry[0].attachment_path, Opt("docs/a.docx"));
  EXPECT_EQ(entry[0].text, docx[0].text);

  EXPECT_FALSE(parse_docx_file(dir.write_zip("blank.docx", testing::docx_entries({"", " "}))).value());
  EXPECT_FALSE(parse_docx_file(dir.write_zip("none.docx", {{"other.xml", "<x>t</x>"}})).value());
  EXPECT_FALSE(parse_docx_file(dir.write("text.docx", "just text")).ok());

  Strings twelve;
  for (int i = 1; i <= 12; ++i) twelve.push_back("Slide text " + std::to_string(i));
  auto deck = sections_of(parse_pptx_file(dir.write_zip("deck.pptx", testing::pptx_entries(twelve))));
  ASSERT_EQ(deck.size(), 12u);
  // Byte order of the part names: slide1, slide10, slide11, slide12, slide2 ...
  EXPECT_NE(deck[1].text.find("Slide text 10"), std::string::npos);
  EXPECT_EQ(deck[1].page, 2);
  EXPECT_EQ(deck[1].section_path, (Strings{"slide", "2"}));
  EXPECT_NE(deck[4].text.find("Slide text 2 "), std::string::npos);
  EXPECT_EQ(deck[4].page, 5);
  EXPECT_EQ(deck[0].strategy, "pptx-zip-xml");
  EXPECT_EQ(deck[0].block_type, "ppt-slide");

  auto gaps =
      sections_of(parse_pptx_file(dir.write_zip("gaps.pptx", testing::pptx_entries({"a", "b", "", "d", " ", "f"}))));
  std::vector<int64_t> pages;
  for (const auto& s : gaps) pages.push_back(*s.page);
  EXPECT_EQ(pages, (std::vector<int64_t>{1, 2, 4, 6}));

  auto in_zip = sections_of(parse_pptx_bytes("d/p.pptx", testing::zip_bytes(testing::pptx_entries({"x"})), *outer));
  ASSERT_EQ(in_zip.size(), 1u);
  EXPECT_EQ(in_zip[0].section_path, (Strings{"slide", "1", "d/p.pptx"}));
  EXPECT_EQ(in_zip[0].strategy, "zip-pptx");
}

TEST(OfficeDocuments, AnOversizedPartFailsFast) {
  DocumentFolder dir;
  std::string huge = "<w:document><w:body><w:t>" + std::string((64u << 20) + 16, 'a') + "</w:t></w:body></w:document>";
  auto r = parse_docx_file(dir.write_zip("bomb.docx", {{"word/document.xml", huge}}));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "document part larger than 64 MiB");
}

TEST(EmailDocuments, TheLineReader) {
  DocumentFolder dir;
  auto eml = [&](const std::string& text) { return sections_of(parse_eml_file(dir.write("m.eml", text))); };

  auto hello = eml("Subject: Hello\n\nHi");
  ASSERT_EQ(hello.size(), 1u);
  EXPECT_EQ(hello[0].section_path, (Strings{"Hello", "body"}));
  EXPECT_EQ(hello[0].text, "Hi\n");
  EXPECT_EQ(hello[0].strategy, "eml-basic");
  EXPECT_EQ(hello[0].block_type, "email-body");
  EXPECT_EQ(hello[0].page, std::nullopt);

  EXPECT_EQ(eml("Subject:\n\nx")[0].section_path[0], "");
  EXPECT_EQ(eml("From: a\n\nx")[0].section_path[0], "Email");
  EXPECT_EQ(eml("X-Mail-Subject: a; b\nSubject: c\n\nx")[0].section_path[0], "a");

  auto attached = eml("Subject: r\nContent-Disposition: attachment; filename=\"report.pdf\"\n\nsee attached");
  ASSERT_EQ(attached.size(), 2u);
  EXPECT_EQ(attached[1].text, "Attachment: report.pdf");
  EXPECT_EQ(attached[1].section_path, (Strings{"attachment", "report.pdf"}));
  EXPECT_EQ(attached[1].attachment_path, Opt("report.pdf"));
  EXPECT_EQ(attached[1].block_type, "email-attachment");
  EXPECT_EQ(attached[1].language, std::nullopt);

  EXPECT_EQ(eml("Subject: h\n\n<p>Hi</p>")[0].text, " Hi \n");
  EXPECT_EQ(eml("Subject: h\n\na < b")[0].text, "a < b\n");
  EXPECT_TRUE(eml("Subject: h\n\n\n  \n").empty());
  EXPECT_TRUE(eml("Subject: only header").empty());

  auto lf = eml("Subject: S\nX: y\n\nline one\nline two\n");
  auto crlf = eml("Subject: S\r\nX: y\r\n\r\nline one\r\nline two\r\n");
  ASSERT_EQ(lf.size(), crlf.size());
  EXPECT_EQ(lf[0].text, crlf[0].text);
  EXPECT_EQ(lf[0].section_path, crlf[0].section_path);

  // Encoded bodies stay as written; boundary lines are kept.
  auto mime = eml(
      "Subject: m\nContent-Type: multipart/mixed; boundary=\"b\"\n\n--b\nContent-Transfer-Encoding: base64\n\nSGk=\n--b--\n");
  EXPECT_NE(mime[0].text.find("--b\n"), std::string::npos);
  EXPECT_NE(mime[0].text.find("SGk="), std::string::npos);

  EXPECT_EQ(header_field_value("To: x; name=\" q \"; y", "name="), Opt(" q "));
  EXPECT_EQ(header_field_value("Subject:  \"q\"  ", "Subject:"), Opt("q"));
  EXPECT_EQ(header_field_value("subject: q", "Subject:"), std::nullopt);
}

TEST(ZipArchives, EntriesByKindWithTheirCaps) {
  DocumentFolder dir;
  testing::ZipEntries entries = {
      {"images/a.png", "\x89PNG"},
      {"blank.md", "   \n"},
      {"notes\\a.MD", "# Notes\ntext"},
      {"d/x.docx", testing::zip_bytes(testing::docx_entries({"word text"}))},
      {"mail/m.eml", "Subject: Plan\nContent-Disposition: attachment; filename=plan.pdf\n\nbody"},
      {"page.html", "<b>bold</b>"},
      {"nested.zip", testing::zip_bytes({{"a.md", "inner"}})},
      {"exact.txt", std::string(4u << 20, 'x')},
      {"over.txt", std::string((4u << 20) + 1, 'y')},
      {"noext", "plain"},
      {"dot.", "passed over"},
      {"folder/", ""},
  };
  auto sections = sections_of(parse_zip_archive(dir.write_zip("a.zip", entries)));
  ASSERT_EQ(sections.size(), 6u);
  EXPECT_EQ(sections[0].strategy, "zip-text");
  EXPECT_EQ(sections[0].block_type, "md");
  EXPECT_EQ(sections[0].section_path, (Strings{"attachment", "notes/a.MD", "body"}));
  EXPECT_EQ(sections[0].attachment_path, Opt("notes/a.MD"));
  EXPECT_EQ(sections[1].section_path, (Strings{"attachment", "d/x.docx", "body", "d/x.docx"}));
  EXPECT_EQ(sections[2].section_path, (Strings{"attachment", "mail/m.eml", "Plan", "body"}));
  EXPECT_EQ(sections[3].section_path, (Strings{"attachment", "mail/m.eml", "attachment", "plan.pdf"}));
  EXPECT_EQ(sections[3].attachment_path, Opt("mail/m.eml"));
  EXPECT_EQ(sections[4].strategy, "zip-html");
  EXPECT_EQ(sections[4].text, " bold ");
  EXPECT_EQ(sections[5].attachment_path, Opt("exact.txt"));
  EXPECT_EQ(sections[5].text.size(), 4u << 20);

  testing::ZipEntries many;
  for (int i = 0; i < 10; ++i) many.emplace_back("img" + std::to_string(i) + ".png", "x");
  for (int i = 0; i < 40; ++i) many.emplace_back("n" + std::to_string(100 + i) + ".md", "note " + std::to_string(i));
  auto capped = sections_of(parse_zip_archive(dir.write_zip("many.zip", many)));
  ASSERT_EQ(capped.size(), 32u);
  EXPECT_EQ(capped.back().attachment_path, Opt("n131.md"));

  EXPECT_FALSE(parse_zip_archive(dir.write_zip("media.zip", {{"a.pdf", "%PDF"}, {"b.zip", "PK"}})).value());
  auto damaged = parse_zip_archive(dir.write_zip("bad.zip", {{"ok.md", "fine"}, {"broken.docx", "not a zip"}}));
  EXPECT_FALSE(damaged.ok());
}

// Work stopped from outside (the program's end stops an index build): the
// reading ends with the stop's text, the bomb never inflated; a child process
// the stopped work waits on is killed and its wait ends.
TEST(ZipArchives, StoppedWorkEndsTheReadAndKillsItsChild) {
  DocumentFolder dir;
  auto bomb = testing::zip_bytes_repeating("blank", std::string((4u << 20) - 1, ' '), 70);
  std::atomic<bool> stop{true};
  CancelScope scope(&stop);
  auto r = parse_zip_archive(dir.write("bomb.zip", bomb));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), kWorkStoppedText);

  stop = false;
  std::thread stopper([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    stop = true;
  });
  ChildProcessRequest request;
  request.argv = {"sleep", "60"};
  auto out = run_child_process(request);
  stopper.join();
  ASSERT_TRUE(out.ok()) << out.error();
  EXPECT_TRUE(out.value().cancelled);
  EXPECT_EQ(out.value().signal, SIGKILL);
}

TEST(ZipArchives, ABombEndsAtTheArchiveCap) {
  DocumentFolder dir;
  // 70 entries each a little under the entry cap: the archive inflates past
  // 256 MiB before they are all read.
  auto bomb = testing::zip_bytes_repeating("blank", std::string((4u << 20) - 1, ' '), 70);
  EXPECT_LT(bomb.size(), 2u << 20);
  auto r = parse_zip_archive(dir.write("bomb.zip", bomb));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "archive inflates to more than 256 MiB");
}

// Documents inside an archive inflate against the archive's own cap: five
// Word entries of 60 MiB each (a few KiB stored) end at 256 MiB in all,
// not at 256 MiB each.
TEST(ZipArchives, NestedDocumentsShareTheArchiveCap) {
  DocumentFolder dir;
  const std::string docx = testing::zip_bytes({{"word/document.xml", std::string(60u << 20, ' ')}});
  testing::ZipEntries entries;
  for (int i = 0; i < 5; ++i) entries.emplace_back("d" + std::to_string(i) + ".docx", docx);
  auto r = parse_zip_archive(dir.write_zip("nested.zip", entries));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "archive inflates to more than 256 MiB");
}

}  // namespace
}  // namespace zarvo
