// The dispatch table of the built-in parsers.
#include "document_parse/parse_dispatch.h"

#include "document_parse/email_document.h"
#include "document_parse/office_documents.h"
#include "document_parse/spreadsheet.h"
#include "document_parse/text_forms.h"
#include "document_parse/visual_document_parse.h"
#include "document_parse/zip_archive_document.h"

namespace zarvo {
namespace {

bool one_of(const std::string& ext, std::initializer_list<std::string_view> names) {
  for (auto n : names)
    if (ext == n) return true;
  return false;
}

Result<DocumentParseOutput> sections_only(SectionsResult result) {
  ZARVO_TRY_ASSIGN(auto sections, std::move(result));
  return DocumentParseOutput{std::move(sections), std::nullopt};
}

}  // namespace

Result<DocumentParseOutput> parse_document_by_type(const std::string& source_id, const std::string& relative_path,
                                                   const DocumentFile& file, const std::string& extension,
                                                   const VisualIndexSettings& settings) {
  const std::string& ext = extension;
  // The bytes come through the name the file is read by; what a name tells
  // (its kind, extension, MIME type) only from the name it is shown by.
  const std::filesystem::path& absolute_path = file.read;
  if (one_of(ext, {"md", "markdown", "txt", "json", "yaml", "yml", "xml"}))
    return sections_only(parse_text_file(absolute_path, "plain-text", {"body"}));
  if (one_of(ext, {"htm", "html"})) {
    ZARVO_TRY_ASSIGN(auto sections, parse_text_file(absolute_path, "html", {"body"}));
    if (sections)
      for (auto& s : *sections) s.text = strip_markup_tags(s.text);
    return DocumentParseOutput{std::move(sections), std::nullopt};
  }
  if (one_of(ext, {"csv", "tsv"})) return sections_only(parse_delimited_text_file(file));
  if (ext == "docx") return sections_only(parse_docx_file(absolute_path));
  if (ext == "pptx") return sections_only(parse_pptx_file(absolute_path));
  if (ext == "xlsx") return sections_only(parse_xlsx_file(absolute_path));
  if (ext == "eml") return sections_only(parse_eml_file(absolute_path));
  if (ext == "zip") return sections_only(parse_zip_archive(absolute_path));
  if (ext == "pdf") return parse_pdf_document(source_id, relative_path, file, settings);
  if (one_of(ext, {"png", "jpg", "jpeg", "tif", "tiff", "bmp", "heic", "webp"}))
    return parse_image_document(source_id, relative_path, file, settings);
  return sections_only(parse_text_file(absolute_path, "plain-text-fallback", {"body"}));
}

}  // namespace zarvo
