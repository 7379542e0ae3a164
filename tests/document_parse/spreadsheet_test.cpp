// Workbooks read sparse: workbook order through the relationships, shared
// and inline strings, typed cells, blank rows dropped, and bounded text.
#include <gtest/gtest.h>

#include "document_fixtures.h"
#include "document_parse/spreadsheet.h"

namespace zarvo {
namespace {

using Strings = std::vector<std::string>;

// A workbook whose sheets (name, sheetData XML) are listed in this order but
// stored under part names in reverse, so only the relationships give order.
testing::ZipEntries workbook(const std::vector<std::pair<std::string, std::string>>& sheets, const Strings& shared) {
  std::string wb =
      R"(<workbook xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets>)";
  std::string rels = "<Relationships>";
  testing::ZipEntries entries;
  for (size_t i = 0; i < sheets.size(); ++i) {
    std::string id = "rId" + std::to_string(i + 1);
    std::string part = "worksheets/sheet" + std::to_string(sheets.size() - i) + ".xml";
    wb += "<sheet name=\"" + sheets[i].first + "\" sheetId=\"" + std::to_string(i + 1) + "\" r:id=\"" + id + "\"/>";
    rels += "<Relationship Id=\"" + id + "\" Target=\"" + part + "\"/>";
    entries.emplace_back("xl/" + part, "<worksheet><dimension ref=\"A1:XFD1048576\"/><sheetData>" + sheets[i].second +
                                           "</sheetData></worksheet>");
  }
  wb += "</sheets></workbook>";
  rels += "</Relationships>";
  std::string sst = "<sst>";
  for (const auto& s : shared) sst += "<si><t>" + s + "</t></si>";
  sst += "<si><r><t>rich </t></r><r><t>text</t></r><rPh><t>phonetic</t></rPh></si></sst>";
  entries.emplace_back("xl/workbook.xml", wb);
  entries.emplace_back("xl/_rels/workbook.xml.rels", rels);
  entries.emplace_back("xl/sharedStrings.xml", sst);
  return entries;
}

TEST(Spreadsheets, SheetsRowsAndCellKinds) {
  testing::DocumentFolder dir;
  std::string data = R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c></row>)"
                     R"(<row r="2"><c r="A2" t="s"><v>2</v></c><c r="B2"><v>30</v></c></row>)"
                     R"(<row r="3"><c r="A3"/><c r="B3"/></row>)"
                     R"(<row r="4"><c r="A4" t="s"><v>3</v></c><c r="B4"><v>41.5</v></c></row>)";
  std::string kinds =
      R"(<row r="2"><c r="C2" t="b"><v>1</v></c><c r="D2" t="e"><v>#DIV/0!</v></c><c r="E2" s="1"><v>45292</v></c></row>)"
      R"(<row r="3"><c r="E3"><v>2.0</v></c></row>)"
      R"(<row r="4"><c r="C4" t="inlineStr"><is><t>inline &amp; more</t></is></c><c r="D4" t="s"><v>4</v></c></row>)";
  auto path = dir.write_zip("book.xlsx", workbook({{"Summary", ""}, {"Data", data}, {"Kinds", kinds}},
                                                  {"Name", "Age", "Ann", "Bob"}));
  auto r = parse_xlsx_file(path);
  ASSERT_TRUE(r.ok()) << r.error();
  ASSERT_TRUE(r.value());
  const auto& sections = *r.value();
  ASSERT_EQ(sections.size(), 2u);
  EXPECT_EQ(sections[0].section_path, (Strings{"sheet", "Data"}));
  EXPECT_EQ(sections[0].text, "Name\tAge\nAnn\t30\nBob\t41.5");
  EXPECT_EQ(sections[0].block_type, "xlsx-sheet");
  EXPECT_EQ(sections[0].strategy, "xlsx-ooxml");
  EXPECT_EQ(sections[0].page, std::nullopt);
  // The used range starts at column C: no empty A and B columns.
  EXPECT_EQ(sections[1].section_path, (Strings{"sheet", "Kinds"}));
  EXPECT_EQ(sections[1].text, "true\tDiv0\t45292\n\t\t2\ninline & more\trich text\t");
}

TEST(Spreadsheets, ALeadingEmptyCellKeepsItsTabs) {
  testing::DocumentFolder dir;
  std::string rows = R"(<row r="1"><c r="A1"><v>1</v></c></row><row r="2"><c r="C2"><v>3</v></c></row>)";
  auto r = parse_xlsx_file(dir.write_zip("t.xlsx", workbook({{"S", rows}}, {})));
  ASSERT_TRUE(r.ok() && r.value());
  EXPECT_EQ((*r.value())[0].text, "1\t\t\n\t\t3");
}

TEST(Spreadsheets, NumbersAndFailures) {
  EXPECT_EQ(spreadsheet_number_text(2.0), "2");
  EXPECT_EQ(spreadsheet_number_text(0.5), "0.5");
  EXPECT_EQ(spreadsheet_number_text(-3.25), "-3.25");
  EXPECT_EQ(spreadsheet_number_text(1e-7), "0.0000001");

  testing::DocumentFolder dir;
  EXPECT_FALSE(parse_xlsx_file(dir.write("no.xlsx", "plain text")).ok());
  auto empty = parse_xlsx_file(dir.write_zip("empty.xlsx", workbook({{"A", ""}, {"B", "<row r=\"1\"/>"}}, {})));
  ASSERT_TRUE(empty.ok());
  EXPECT_FALSE(empty.value());
}

TEST(Spreadsheets, ASparseBombStaysSmall) {
  testing::DocumentFolder dir;
  // Two cells at opposite corners of the largest sheet: only stored rows are
  // visited, and each row holds the used columns only.
  std::string rows = R"(<row r="1"><c r="A1"><v>1</v></c></row><row r="1048576"><c r="XFD1048576"><v>2</v></c></row>)";
  auto r = parse_xlsx_file(dir.write_zip("bomb.xlsx", workbook({{"S", rows}}, {})));
  ASSERT_TRUE(r.ok() && r.value());
  const auto& text = (*r.value())[0].text;
  EXPECT_EQ(text.size(), 2u * 16383 + 2 + 1);
  EXPECT_EQ(text.substr(0, 2), "1\t");
  EXPECT_EQ(text.back(), '2');
}

// An oversized string table fails the workbook as an oversized sheet does;
// a damaged one only leaves the cells that use it empty.
TEST(Spreadsheets, TheStringTableIsHeldToThePartCap) {
  testing::DocumentFolder dir;
  const std::string rows = R"(<row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1"><v>7</v></c></row>)";
  auto entries = workbook({{"S", rows}}, {});
  for (auto& [name, data] : entries)
    if (name == "xl/sharedStrings.xml") data = "<sst><si><t>" + std::string((64u << 20) + 1, ' ') + "</t></si></sst>";
  auto oversized = parse_xlsx_file(dir.write_zip("strings.xlsx", entries));
  ASSERT_FALSE(oversized.ok());
  EXPECT_EQ(oversized.error(), "document part larger than 64 MiB");

  for (auto& [name, data] : entries)
    if (name == "xl/sharedStrings.xml") data = "<sst><si><t>unclosed";
  auto damaged = parse_xlsx_file(dir.write_zip("damaged.xlsx", entries));
  ASSERT_TRUE(damaged.ok() && damaged.value()) << (damaged.ok() ? "" : damaged.error());
  EXPECT_EQ((*damaged.value())[0].text, "7");
}

}  // namespace
// One 4 MiB shared string named by 60,000 cells: the budget is applied while
// the cells are kept, so the sheet stops at 64 MiB with the part-too-large
// error instead of copying the string into every cell.
TEST(Spreadsheets, ASharedStringUsedByManyCellsStopsAtTheBudget) {
  testing::DocumentFolder dir;
  std::string rows;
  rows.reserve(60000 * 40);
  for (int r = 1; r <= 600; ++r) {
    rows += "<row r=\"" + std::to_string(r) + "\">";
    for (int c = 0; c < 100; ++c) rows += R"(<c t="s"><v>0</v></c>)";
    rows += "</row>";
  }
  auto entries = workbook({{"S", rows}}, {std::string(size_t{4} << 20, 'x')});
  auto r = parse_xlsx_file(dir.write_zip("shared.xlsx", entries));
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error(), "document part larger than 64 MiB");

  // Fifteen uses fit in the budget and are all kept.
  std::string few = "<row r=\"1\">";
  for (int c = 0; c < 15; ++c) few += R"(<c t="s"><v>0</v></c>)";
  few += "</row>";
  auto fits = parse_xlsx_file(dir.write_zip("few.xlsx", workbook({{"S", few}}, {std::string(size_t{4} << 20, 'x')})));
  ASSERT_TRUE(fits.ok() && fits.value()) << (fits.ok() ? "" : fits.error());
  EXPECT_EQ((*fits.value())[0].text.size(), 15 * (size_t{4} << 20) + 14);
}

}  // namespace zarvo
