// PDF files and images: a PDF's text layer through pdftotext, else its pages
// rendered by pdftoppm and described by the vision model on page threads;
// an image described as one unit. Both tools read the PDF opened once, and
// run confined (`helpers/content_tools.h`).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "document_parse/document_file.h"
#include "document_parse/parsed_section.h"
#include "document_parse/visual_index_settings_record.h"

namespace zarvo {

// What one page thread works on; the PDF's hash is taken once per parse.
struct PdfPageJob {
  std::string source_id;
  std::string relative_path;
  std::filesystem::path pdf_path;  // as it is shown
  std::optional<std::string> pdf_hash;
  std::filesystem::path page_image;
  uint64_t page_number = 0;
  uint64_t page_count = 0;
  VisualIndexSettings settings;
};

struct PdfPageResult {
  uint64_t page_number = 0;
  Json manifest;
};

using PdfPageAnalyzer = std::function<PdfPageResult(const PdfPageJob&)>;

Result<DocumentParseOutput> parse_pdf_document(const std::string& source_id, const std::string& relative_path,
                                               const DocumentFile& pdf, const VisualIndexSettings& settings);
// The same with the page threads' body handed in (tests).
Result<DocumentParseOutput> parse_pdf_document_with(const std::string& source_id, const std::string& relative_path,
                                                    const DocumentFile& pdf, const VisualIndexSettings& settings,
                                                    const PdfPageAnalyzer& analyze);
DocumentParseOutput parse_image_document(const std::string& source_id, const std::string& relative_path,
                                         const DocumentFile& image, const VisualIndexSettings& settings);
PdfPageResult analyze_pdf_page(const PdfPageJob& job);

// The whole PDF's text from pdftotext; none when it fails. A run past its
// time limit is an error of the file: rendering the same streams would cost
// the renderer's limit too, and the file is recorded as skipped.
PdfTextLayer extract_pdf_text(const std::filesystem::path& path);

// The text layers of several opened PDFs read by one confined batch, each
// entry what `extract_pdf_text` would answer for that file, or none where
// the batch could not tell (it ended before the file, or the file's text
// passed what a batch holds of one file): such a file is read alone. A
// batch holds at most `kPdfTextBatchFiles` files.
inline constexpr size_t kPdfTextBatchFiles = 32;
std::vector<std::optional<PdfTextLayer>> extract_pdf_texts(const std::vector<int>& pdfs);

// Rendered pages in a fresh private folder, sorted by path; the folder goes
// with the object.
struct RenderedPages {
  RenderedPages() = default;
  RenderedPages(RenderedPages&&) noexcept;
  RenderedPages& operator=(RenderedPages&&) noexcept;
  ~RenderedPages();
  std::filesystem::path folder;
  std::vector<std::filesystem::path> pages;
};
Result<RenderedPages> render_pdf_pages(const std::filesystem::path& path, uint64_t page_limit, uint32_t dpi);

}  // namespace zarvo
