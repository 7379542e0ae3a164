// ZIP archives of documents: entries walked in stored order, read from
// memory with caps, parsed by their kind.
#include "document_parse/zip_archive_document.h"

#include "document_parse/email_document.h"
#include "document_parse/office_documents.h"
#include "document_parse/text_forms.h"
#include "document_parse/zip_reader.h"
#include "helpers/text_basics.h"

namespace zarvo {
namespace {

bool is_text_kind(std::string_view ext) {
  for (std::string_view k : {"md", "markdown", "txt", "json", "yaml", "yml", "xml", "csv", "tsv"})
    if (ext == k) return true;
  return false;
}

bool is_known_kind(std::string_view ext) {
  return is_text_kind(ext) || ext == "htm" || ext == "html" || ext == "eml" || ext == "docx" || ext == "pptx";
}

// The text after the last "." (the whole name when it has none).
std::string entry_extension(std::string_view name) {
  size_t dot = name.rfind('.');
  return text_ascii_lower(dot == std::string_view::npos ? name : name.substr(dot + 1));
}

SectionsResult parse_entry(const ZipArchive& archive, const std::string& name, const std::string& ext,
                           std::string bytes) {
  using Sections = std::optional<std::vector<ParsedSection>>;
  if (is_text_kind(ext)) {
    if (!is_valid_utf8(bytes) || is_blank(bytes)) return Sections{};
    return Sections{{text_section(std::move(bytes), "zip-text", ext, {"body"}, 1)}};
  }
  if (ext == "htm" || ext == "html") {
    if (!is_valid_utf8(bytes)) return Sections{};
    std::string text = strip_markup_tags(bytes);
    if (is_blank(text)) return Sections{};
    return Sections{{html_entry_section(name, std::move(text))}};
  }
  if (ext == "eml") return parse_eml_bytes(name, bytes);
  if (ext == "docx") return parse_docx_bytes(name, std::move(bytes), archive);
  return parse_pptx_bytes(name, std::move(bytes), archive);
}

}  // namespace

ParsedSection html_entry_section(const std::string&, std::string text) {
  return text_section(std::move(text), "zip-html", "html", {"body"}, 1);
}

SectionsResult parse_zip_archive(const std::filesystem::path& path) {
  ZARVO_TRY_ASSIGN(auto archive, ZipArchive::open_file(path));
  std::vector<ParsedSection> out;
  size_t contributing = 0;
  const uint64_t count = archive.entry_count();
  for (uint64_t index = 0; index < count && contributing < kZipContributingEntries; ++index) {
    ZARVO_TRY_ASSIGN(auto info, archive.entry_info(index));
    if (info.is_folder) continue;
    if (info.declared_size && *info.declared_size > kZipEntryLimit) continue;
    std::string name = replace_all(info.name, "\\", "/");
    std::string ext = entry_extension(name);
    if (ext.empty() || !is_known_kind(ext)) continue;
    ZARVO_TRY_ASSIGN(auto read, archive.read_entry(index, kZipEntryLimit));
    if (read.too_large) continue;
    ZARVO_TRY_ASSIGN(auto sections, parse_entry(archive, name, ext, std::move(read.bytes)));
    if (!sections) continue;
    for (auto& section : *sections) {
      section.section_path.insert(section.section_path.begin(), {"attachment", name});
      section.attachment_path = name;
      out.push_back(std::move(section));
    }
    ++contributing;
  }
  if (out.empty()) return std::optional<std::vector<ParsedSection>>{};
  return std::optional(std::move(out));
}

}  // namespace zarvo
