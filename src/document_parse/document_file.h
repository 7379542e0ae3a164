// A file the parse reads: the path it is shown by (its name, extension and
// MIME type, the path its records keep) and the name it is read through.
// The indexer opens a source file once, judged where it lies, and hands its
// descriptor's own name (`opened_file_name`, which leads to that file and
// nothing else while it is open), so a folder on the shown path swapped for
// a link since can lead the parse nowhere else.
#pragma once

#include <filesystem>
#include <utility>

namespace zarvo {

struct DocumentFile {
  std::filesystem::path shown;
  std::filesystem::path read;

  // A file read by the name it is shown by: one the program made itself (a
  // rendered page) or a test's fixture.
  DocumentFile(const std::filesystem::path& path) : shown(path), read(path) {}
  DocumentFile(std::filesystem::path shown_path, std::filesystem::path read_name)
      : shown(std::move(shown_path)), read(std::move(read_name)) {}
};

}  // namespace zarvo
