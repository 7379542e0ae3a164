// A file the parse reads: the path it is shown by (its name, extension and
// MIME type, the path its records keep) and the name it is read through.
// The indexer opens a source file once, judged where it lies, and hands its
// descriptor's own name (`opened_file_name`, which leads to that file and
// nothing else while it is open), so a folder on the shown path swapped for
// a link since can lead the parse nowhere else.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

#include "core/result.h"

namespace zarvo {

// A PDF's text layer: none when pdftotext failed; an error of the file
// when it ran past its time.
using PdfTextLayer = Result<std::optional<std::string>>;

struct DocumentFile {
  std::filesystem::path shown;
  std::filesystem::path read;
  // A PDF's text layer read already from the same opened file (a batch of
  // PDFs read in one confined run), taken by the parse instead of reading
  // the file again.
  PdfTextLayer* text_layer = nullptr;

  // A file read by the name it is shown by: one the program made itself (a
  // rendered page) or a test's fixture.
  DocumentFile(const std::filesystem::path& path) : shown(path), read(path) {}
  DocumentFile(std::filesystem::path shown_path, std::filesystem::path read_name)
      : shown(std::move(shown_path)), read(std::move(read_name)) {}
};

}  // namespace zarvo
