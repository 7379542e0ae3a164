// The workbook reader: libzip for the container, pugixml for the parts
// (workbook order through its relationships, shared and inline strings,
// typed cells). Only stored rows and cells are visited, never the
// rectangle a dimension tag claims.
#include "document_parse/spreadsheet.h"

#include <pugixml.hpp>

#include <charconv>
#include <map>

#include "document_parse/office_documents.h"
#include "document_parse/text_forms.h"
#include "document_parse/zip_reader.h"
#include "helpers/text_basics.h"

namespace zarvo {
namespace {

using Sections = std::optional<std::vector<ParsedSection>>;

Result<pugi::xml_document> load_part(ZipArchive& archive, const std::string& name, bool& found) {
  pugi::xml_document doc;
  auto index = archive.locate(name);
  found = index.has_value();
  if (!found) return doc;
  ZARVO_TRY_ASSIGN(std::string xml, read_office_part(archive, *index));
  // No DTD entity is expanded by pugixml; the standard ones are decoded.
  auto parsed = doc.load_buffer(xml.data(), xml.size(), pugi::parse_default, pugi::encoding_utf8);
  if (!parsed) return Error{name + ": " + parsed.description()};
  return doc;
}

// The text of a string item: every <t> below it but the phonetic runs.
std::string string_item_text(const pugi::xml_node& item) {
  std::string out;
  for (auto child : item.children()) {
    std::string_view tag = child.name();
    if (tag == "t") out += child.text().get();
    else if (tag == "r") out += child.child("t").text().get();
  }
  return out;
}

std::string error_name(std::string_view code) {
  if (code == "#DIV/0!") return "Div0";
  if (code == "#N/A") return "NA";
  if (code == "#NAME?") return "Name";
  if (code == "#NULL!") return "Null";
  if (code == "#NUM!") return "Num";
  if (code == "#REF!") return "Ref";
  if (code == "#VALUE!") return "Value";
  if (code == "#GETTING_DATA") return "GettingData";
  return std::string(code);
}

// "C12" -> column 3 (1-based) and row 12; false when not a cell reference.
bool parse_cell_ref(std::string_view ref, uint32_t& col, uint32_t& row) {
  size_t i = 0;
  uint64_t c = 0, r = 0;
  while (i < ref.size() && ref[i] >= 'A' && ref[i] <= 'Z' && i < 3) c = c * 26 + uint64_t(ref[i++] - 'A' + 1);
  if (i == 0 || i == ref.size()) return false;
  size_t digits = 0;
  while (i < ref.size() && ref[i] >= '0' && ref[i] <= '9' && digits < 8)
    r = r * 10 + uint64_t(ref[i++] - '0'), ++digits;
  if (i != ref.size() || digits == 0) return false;
  col = static_cast<uint32_t>(c);
  row = static_cast<uint32_t>(r);
  return true;
}

std::optional<std::string> cell_text(const pugi::xml_node& cell, const std::vector<std::string>& shared) {
  std::string_view type = cell.attribute("t").value();
  if (type == "inlineStr") {
    auto is = cell.child("is");
    if (!is) return std::nullopt;
    return string_item_text(is);
  }
  auto v = cell.child("v");
  if (!v) return std::nullopt;
  std::string_view value = v.text().get();
  if (type == "s") {
    size_t index = 0;
    auto [p, ec] = std::from_chars(value.data(), value.data() + value.size(), index);
    if (ec != std::errc{} || index >= shared.size()) return std::nullopt;
    return shared[index];
  }
  if (type == "b") return std::string(value == "1" || value == "true" ? "true" : "false");
  if (type == "e") return error_name(value);
  if (type == "str" || type == "d") return std::string(value);
  double number = 0;
  std::string_view trimmed = trim_view(value);
  auto [p, ec] = std::from_chars(trimmed.data(), trimmed.data() + trimmed.size(), number);
  if (ec != std::errc{} || p != trimmed.data() + trimmed.size()) return std::string(value);
  return spreadsheet_number_text(number);
}

struct SheetRef {
  std::string name;
  std::string part;
};

Result<std::vector<SheetRef>> workbook_sheets(ZipArchive& archive) {
  bool found = false;
  ZARVO_TRY_ASSIGN(auto workbook, load_part(archive, "xl/workbook.xml", found));
  if (!found) return Error{"not an xlsx workbook: xl/workbook.xml is missing"};
  bool rels_found = false;
  ZARVO_TRY_ASSIGN(auto rels, load_part(archive, "xl/_rels/workbook.xml.rels", rels_found));
  std::map<std::string, std::string, std::less<>> targets;
  for (auto rel : rels.child("Relationships").children("Relationship")) {
    std::string target = rel.attribute("Target").value();
    if (starts_with(target, "/")) target = target.substr(1);
    else target = "xl/" + target;
    targets[rel.attribute("Id").value()] = target;
  }
  std::vector<SheetRef> out;
  for (auto sheet : workbook.child("workbook").child("sheets").children("sheet")) {
    std::string id = sheet.attribute("r:id").value();
    if (id.empty()) {
      for (auto attr : sheet.attributes())
        if (ends_with(attr.name(), ":id")) id = attr.value();
    }
    auto it = targets.find(id);
    out.push_back({sheet.attribute("name").value(), it == targets.end() ? "" : it->second});
  }
  return out;
}

// The sheet's text, rows of the used range joined by "\n"; the cells of the
// used range's columns joined by tabs; blank rows dropped. The cells' texts
// are counted as they are kept (each with its separator): a sheet whose
// cells pass `budget` stops there with the part-too-large error, so a shared
// string used by many cells is never copied past the budget.
Result<std::string> sheet_text(ZipArchive& archive, const std::string& part, const std::vector<std::string>& shared,
                               size_t budget) {
  bool found = false;
  ZARVO_TRY_ASSIGN(auto doc, load_part(archive, part, found));
  if (!found) return Error{"sheet part missing"};
  std::map<uint32_t, std::map<uint32_t, std::string>> rows;
  uint32_t min_col = UINT32_MAX, max_col = 0;
  uint32_t next_row = 1;
  size_t kept = 0;
  for (auto row : doc.child("worksheet").child("sheetData").children("row")) {
    uint32_t row_number = row.attribute("r").as_uint(next_row);
    next_row = row_number + 1;
    uint32_t next_col = 1;
    for (auto cell : row.children("c")) {
      uint32_t col = next_col, ref_row = row_number;
      parse_cell_ref(cell.attribute("r").value(), col, ref_row);
      next_col = col + 1;
      auto text = cell_text(cell, shared);
      if (!text) continue;
      kept += text->size() + 1;
      if (kept > budget) return Error{kOfficePartTooLarge};
      rows[ref_row][col] = std::move(*text);
      min_col = std::min(min_col, col);
      max_col = std::max(max_col, col);
    }
  }
  std::string out;
  bool first = true;
  for (const auto& [number, cells] : rows) {
    std::string line;
    auto it = cells.begin();
    for (uint32_t col = min_col; col <= max_col; ++col) {
      if (col != min_col) line.push_back('\t');
      if (it != cells.end() && it->first == col) line += (it++)->second;
      if (line.size() > budget) break;
    }
    if (is_blank(line)) continue;
    if (!first) out.push_back('\n');
    first = false;
    out += line;
    if (out.size() >= budget) {
      size_t cut = budget;
      while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
      out.resize(cut);
      break;
    }
  }
  return out;
}

}  // namespace

std::string spreadsheet_number_text(double value) {
  char buf[400];
  auto res = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  if (res.ec != std::errc{}) return std::to_string(value);
  return std::string(buf, res.ptr);
}

SectionsResult parse_xlsx_file(const std::filesystem::path& path) {
  ZARVO_TRY_ASSIGN(auto archive, ZipArchive::open_file(path));
  ZARVO_TRY_ASSIGN(auto sheets, workbook_sheets(archive));
  std::vector<std::string> shared;
  bool shared_found = false;
  auto strings = load_part(archive, "xl/sharedStrings.xml", shared_found);
  if (strings.ok())
    for (auto item : strings.value().child("sst").children("si")) shared.push_back(string_item_text(item));
  // A damaged string table leaves the cells that use it empty; one past the
  // inflate caps fails the workbook, as an oversized sheet does.
  else if (is_inflate_limit_error(strings.error())) return Error{strings.error()};

  std::vector<ParsedSection> sections;
  size_t used = 0;
  for (const auto& sheet : sheets) {
    if (used >= kWorkbookTextLimit) break;
    if (sheet.part.empty()) continue;
    auto text = sheet_text(archive, sheet.part, shared, kWorkbookTextLimit - used);
    if (!text.ok()) {
      // A damaged or chart sheet is skipped; a part past the inflate caps
      // fails the workbook.
      if (is_inflate_limit_error(text.error())) return Error{text.error()};
      continue;
    }
    if (is_blank(text.value())) continue;
    used += text.value().size();
    sections.push_back(
        text_section(std::move(text).value(), "xlsx-ooxml", "xlsx-sheet", {"sheet", sheet.name}, std::nullopt));
  }
  if (sections.empty()) return Sections{};
  return Sections{std::move(sections)};
}

}  // namespace zarvo
