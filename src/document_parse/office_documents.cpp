// Word and PowerPoint documents as text sections.
#include "document_parse/office_documents.h"

#include <algorithm>

#include "document_parse/text_forms.h"
#include "helpers/text_basics.h"

namespace zarvo {
namespace {

using Sections = std::optional<std::vector<ParsedSection>>;

SectionsResult docx_sections(ZipArchive& archive, const std::string* entry_name) {
  auto index = archive.locate("word/document.xml");
  if (!index) return Sections{};
  ZARVO_TRY_ASSIGN(std::string xml, read_office_part(archive, *index));
  std::string text = strip_markup_tags(xml);
  if (is_blank(text)) return Sections{};
  std::vector<std::string> path = {"body"};
  if (entry_name) path.push_back(*entry_name);
  auto section =
      text_section(std::move(text), entry_name ? "zip-docx" : "docx-zip-xml", "docx-body", std::move(path), 1);
  if (entry_name) section.attachment_path = *entry_name;
  return Sections{std::vector<ParsedSection>{std::move(section)}};
}

SectionsResult pptx_sections(ZipArchive& archive, const std::string* entry_name) {
  auto names = pptx_slide_entry_names(archive);
  std::sort(names.begin(), names.end());
  std::vector<ParsedSection> sections;
  int64_t number = 0;
  for (const auto& name : names) {
    ++number;
    auto index = archive.locate(name);
    if (!index) return Error{"entry not found: " + name};
    ZARVO_TRY_ASSIGN(std::string xml, read_office_part(archive, *index));
    std::string text = strip_markup_tags(xml);
    if (is_blank(text)) continue;
    std::vector<std::string> path = {"slide", std::to_string(number)};
    if (entry_name) path.push_back(*entry_name);
    auto section =
        text_section(std::move(text), entry_name ? "zip-pptx" : "pptx-zip-xml", "ppt-slide", std::move(path), number);
    if (entry_name) section.attachment_path = *entry_name;
    sections.push_back(std::move(section));
  }
  if (sections.empty()) return Sections{};
  return Sections{std::move(sections)};
}

}  // namespace

Result<std::string> read_office_part(ZipArchive& archive, uint64_t index) {
  ZARVO_TRY_ASSIGN(auto read, archive.read_entry(index, kOfficePartLimit));
  if (read.too_large) return Error{kOfficePartTooLarge};
  if (!is_valid_utf8(read.bytes)) return Error{"stream did not contain valid UTF-8"};
  return std::move(read.bytes);
}

std::vector<std::string> pptx_slide_entry_names(const ZipArchive& archive) {
  std::vector<std::string> out;
  for (auto& name : archive.entry_names())
    if (starts_with(name, "ppt/slides/slide") && ends_with(name, ".xml")) out.push_back(std::move(name));
  return out;
}

SectionsResult parse_docx_file(const std::filesystem::path& path) {
  ZARVO_TRY_ASSIGN(auto archive, ZipArchive::open_file(path));
  return docx_sections(archive, nullptr);
}

SectionsResult parse_pptx_file(const std::filesystem::path& path) {
  ZARVO_TRY_ASSIGN(auto archive, ZipArchive::open_file(path));
  return pptx_sections(archive, nullptr);
}

SectionsResult parse_docx_bytes(const std::string& entry_name, std::string bytes, const ZipArchive& outer) {
  ZARVO_TRY_ASSIGN(auto archive, ZipArchive::open_nested(std::move(bytes), outer));
  return docx_sections(archive, &entry_name);
}

SectionsResult parse_pptx_bytes(const std::string& entry_name, std::string bytes, const ZipArchive& outer) {
  ZARVO_TRY_ASSIGN(auto archive, ZipArchive::open_nested(std::move(bytes), outer));
  return pptx_sections(archive, &entry_name);
}

}  // namespace zarvo
