// What the probe's tests stand on: a temporary folder removed afterwards, a
// copy of the program's source layout (the files and folders the probe looks
// for, empty), and file helpers.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "bin/zarvo_runtime_probe/probe_roots.h"
#include "bin/zarvo_runtime_probe/source_modules.h"

namespace probe::testing {

namespace fs = std::filesystem;

class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (fs::temp_directory_path() / "zarvo-probe-XXXXXX").string();
    char* made = ::mkdtemp(pattern.data());
    path_ = made ? fs::path(made) : fs::path();
  }
  ~TempFolder() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

inline void write_text(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

inline std::string read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream out;
  out << in.rdbuf();
  return out.str();
}

// The build manifest, the entry source and every module of the table: a row
// whose path has an extension is a file, any other a folder.
inline void make_source_layout(const fs::path& root) {
  write_text(root / kDesktopManifest, "project(zarvo)\n");
  write_text(root / kDesktopEntrySource, "int main() {}\n");
  for (const SourceModule& row : source_modules()) {
    fs::path at = root / std::string(row.path);
    if (at.has_extension()) write_text(at, "");
    else fs::create_directories(at);
  }
}

inline unsigned file_mode_bits(const std::string& path) {
  std::error_code ec;
  auto perms = fs::status(path, ec).permissions();
  return ec ? 0u : static_cast<unsigned>(perms) & 0777u;
}

inline ProbeRoots roots_in(const fs::path& desktop, const fs::path& output) {
  fs::create_directories(output);
  return ProbeRoots{desktop, desktop, output};
}

}  // namespace probe::testing
