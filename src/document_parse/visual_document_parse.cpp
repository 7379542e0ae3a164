// The visual parse of PDFs and images.
#include "document_parse/visual_document_parse.h"

#include <stdlib.h>

#include <cerrno>
#include <cstring>

#include <algorithm>
#include <thread>
#include <utility>

#include "core/cancel_scope.h"
#include "core/environment_knobs.h"
#include "document_parse/text_forms.h"
#include "document_parse/visual_llm.h"
#include "document_parse/visual_manifest.h"
#include "file_refs/opened_files.h"
#include "helpers/content_tools.h"
#include "helpers/text_basics.h"

namespace zarvo {
namespace {

inline constexpr size_t kPdfTextLimit = size_t{64} << 20;
// What a batch holds of one PDF's text: a file with more is read alone, so a
// batch holds at most 64 MB of text.
inline constexpr size_t kPdfTextBatchFileLimit = size_t{2} << 20;

std::chrono::milliseconds limit_from(const char* knob, std::chrono::milliseconds fallback) {
  return milliseconds_from_environment(knob).value_or(fallback);
}

}  // namespace

RenderedPages::RenderedPages(RenderedPages&& other) noexcept
    : folder(std::exchange(other.folder, {})), pages(std::move(other.pages)) {}

RenderedPages& RenderedPages::operator=(RenderedPages&& other) noexcept {
  if (this != &other) {
    std::error_code ec;
    if (!folder.empty()) std::filesystem::remove_all(folder, ec);
    folder = std::exchange(other.folder, {});
    pages = std::move(other.pages);
  }
  return *this;
}

RenderedPages::~RenderedPages() {
  std::error_code ec;
  if (!folder.empty()) std::filesystem::remove_all(folder, ec);
}

PdfTextLayer extract_pdf_text(const std::filesystem::path& path) {
  // The PDF is opened once; pdftotext, confined, reads that file.
  auto pdf = open_regular_file(path);
  if (!pdf.ok()) return std::optional<std::string>{};
  ContentToolRun request;
  request.program = ContentProgram::kPdftotext;
  request.leading = {"-q", "-enc", "UTF-8"};
  request.inputs = {ContentInput{pdf->file.fd, "", {}, std::nullopt}};
  request.trailing = {"-"};
  request.time_limit = limit_from("ZARVO_PDF_TEXT_LIMIT_MS", std::chrono::seconds(60));
  request.stdout_limit = kPdfTextLimit;
  auto out = run_content_tool(request);
  if (!out.ok()) return std::optional<std::string>{};
  auto& o = out.value();
  if (o.timed_out && !o.stdout_limit_exceeded)
    return Error{"pdftotext did not finish within " + std::to_string(request.time_limit.count()) + " ms"};
  if (o.stdout_limit_exceeded) {
    std::string text = std::move(o.stdout_bytes);
    if (text.size() > kPdfTextLimit) text.resize(kPdfTextLimit);
    return std::optional(utf8_lossy(text));
  }
  if (!o.success()) return std::optional<std::string>{};
  return std::optional(utf8_lossy(o.stdout_bytes));
}

std::vector<std::optional<PdfTextLayer>> extract_pdf_texts(const std::vector<int>& pdfs) {
  std::vector<std::optional<PdfTextLayer>> out(pdfs.size());
  for (size_t first = 0; first < pdfs.size(); first += kPdfTextBatchFiles) {
    ContentToolBatch batch;
    batch.program = ContentProgram::kPdftotext;
    batch.leading = {"-q", "-enc", "UTF-8"};
    batch.trailing = {"-"};
    const size_t end = std::min(pdfs.size(), first + kPdfTextBatchFiles);
    batch.inputs.assign(pdfs.begin() + static_cast<std::ptrdiff_t>(first),
                        pdfs.begin() + static_cast<std::ptrdiff_t>(end));
    batch.output_limit = kPdfTextBatchFileLimit;
    // The batch's files are small: one file's time is enough for them all,
    // and the files it did not reach are read alone, each with that time.
    batch.time_limit = limit_from("ZARVO_PDF_TEXT_LIMIT_MS", std::chrono::seconds(60));
    auto runs = run_content_tool_batch(batch);
    if (!runs.ok()) continue;  // each file is read alone, and fails there as it would
    for (size_t i = 0; i < runs->size(); ++i) {
      auto& run = (*runs)[i];
      if (!run || run->output_limit_reached) continue;
      if (run->exit_code != 0) out[first + i] = PdfTextLayer{std::optional<std::string>{}};
      else out[first + i] = PdfTextLayer{std::optional(utf8_lossy(run->output))};
    }
  }
  return out;
}

Result<RenderedPages> render_pdf_pages(const std::filesystem::path& path, uint64_t page_limit, uint32_t dpi) {
  ZARVO_TRY_STATUS(content_program_path(ContentProgram::kPdftoppm));
  // A PDF that cannot be opened renders no pages, as a failed render.
  auto opened = open_regular_file(path);
  if (!opened.ok()) return RenderedPages{};
  const OpenedFile pdf = std::move(*opened);
  std::error_code ec;
  auto temp = std::filesystem::temp_directory_path(ec);
  if (ec) return Error{ec.message()};
  std::string pattern = (temp / "zarvo-visual-pdf-XXXXXX").string();
  if (!mkdtemp(pattern.data())) return Error{std::string(std::strerror(errno))};
  RenderedPages rendered;
  rendered.folder = pattern;
  uint64_t last = std::clamp<uint64_t>(page_limit, 1, 200);
  uint32_t resolution = std::clamp<uint32_t>(dpi, 72, 300);
  // pdftoppm, confined, reads the opened PDF and writes only this folder.
  ContentToolRun request;
  request.program = ContentProgram::kPdftoppm;
  request.leading = {"-png", "-r", std::to_string(resolution), "-f", "1", "-l", std::to_string(last)};
  request.inputs = {ContentInput{pdf.file.fd, "", {}, std::nullopt}};
  request.trailing = {(rendered.folder / "page").string()};
  request.output_folder = rendered.folder;
  request.time_limit = limit_from("ZARVO_PDF_RENDER_LIMIT_MS", std::chrono::seconds(120));
  auto out = run_content_tool(request);
  if (!out.ok()) return Error{out.error()};
  // A failed or killed render yields no pages; the folder goes with `rendered`.
  if (!out.value().success()) return RenderedPages{};
  for (const auto& entry : std::filesystem::directory_iterator(rendered.folder, ec)) {
    if (entry.path().extension() == ".png") rendered.pages.push_back(entry.path());
  }
  if (ec) return Error{ec.message()};
  std::sort(rendered.pages.begin(), rendered.pages.end());
  return rendered;
}

PdfPageResult analyze_pdf_page(const PdfPageJob& job) {
  auto unit = build_pdf_page_source_unit(job.source_id, job.relative_path, job.pdf_path, job.pdf_hash, job.page_image,
                                         job.page_number, job.page_count);
  return {job.page_number, run_visual_indexing(job.page_image, unit, job.settings)};
}

DocumentParseOutput parse_image_document(const std::string& source_id, const std::string& relative_path,
                                         const DocumentFile& image, const VisualIndexSettings& settings) {
  auto unit = build_image_source_unit(source_id, relative_path, image);
  Json manifest = run_visual_indexing(image.read, unit, settings);
  DocumentParseOutput out;
  out.sections = visual_manifest_sections(manifest, std::nullopt);
  out.visual_manifest = std::move(manifest);
  return out;
}

Result<DocumentParseOutput> parse_pdf_document(const std::string& source_id, const std::string& relative_path,
                                               const DocumentFile& pdf, const VisualIndexSettings& settings) {
  return parse_pdf_document_with(source_id, relative_path, pdf, settings, analyze_pdf_page);
}

Result<DocumentParseOutput> parse_pdf_document_with(const std::string& source_id, const std::string& relative_path,
                                                    const DocumentFile& pdf, const VisualIndexSettings& settings,
                                                    const PdfPageAnalyzer& analyze) {
  ZARVO_TRY_ASSIGN(std::optional<std::string> text,
                   pdf.text_layer ? std::move(*pdf.text_layer) : extract_pdf_text(pdf.read));
  if (text && !is_blank(*text)) {
    auto section = text_section(std::move(*text), "pdf-text", "pdf-page", {"page", "1"}, 1);
    return DocumentParseOutput{std::vector<ParsedSection>{std::move(section)}, std::nullopt};
  }
  ZARVO_TRY_ASSIGN(auto rendered, render_pdf_pages(pdf.read, settings.pdf_max_pages, settings.pdf_render_dpi));
  if (rendered.pages.empty()) return DocumentParseOutput{};
  const auto pdf_hash = file_sha256_hex(pdf.read);  // one read of the PDF per parse
  const size_t batch = std::max<uint64_t>(settings.concurrency, 1);
  const size_t count = rendered.pages.size();
  std::vector<PdfPageResult> results;
  for (size_t start = 0; start < count; start += batch) {
    size_t end = std::min(count, start + batch);
    std::vector<std::optional<PdfPageResult>> outcomes(end - start);
    // Joining threads: should starting one fail, the batch's started threads
    // are still joined while the failure leaves this function.
    std::vector<std::jthread> threads;
    for (size_t i = start; i < end; ++i) {
      PdfPageJob job{source_id, relative_path, pdf.shown, pdf_hash, rendered.pages[i], i + 1, count, settings};
      threads.emplace_back([&analyze, &outcomes, slot = i - start, job = std::move(job), stop = current_cancel_flag()] {
        CancelScope scope(stop);
        try {
          outcomes[slot] = analyze(job);
        } catch (...) {
          // Left empty: the page's "panicked" outcome.
        }
      });
    }
    // Every thread of the batch is joined before the folder can go.
    for (auto& t : threads) t.join();
    for (auto& outcome : outcomes) {
      if (!outcome) return Error{"visual PDF page analysis thread panicked"};
      results.push_back(std::move(*outcome));
    }
  }
  std::stable_sort(results.begin(), results.end(),
                   [](const auto& a, const auto& b) { return a.page_number < b.page_number; });
  std::vector<ParsedSection> sections;
  Json pages = Json::array();
  for (auto& r : results) {
    if (auto s = visual_manifest_sections(r.manifest, static_cast<int64_t>(r.page_number)))
      for (auto& section : *s) sections.push_back(std::move(section));
    pages.push_back(std::move(r.manifest));
  }
  DocumentParseOutput out;
  if (!sections.empty()) out.sections = std::move(sections);
  out.visual_manifest = Json{{"pages", std::move(pages)}};
  return out;
}

}  // namespace zarvo
