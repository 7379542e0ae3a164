// Where each runtime module a mock scenario looks for lives in the program's
// source tree: one row per module name, the file or folder that holds it.
#pragma once

#include <filesystem>
#include <span>
#include <string>
#include <string_view>

namespace probe {

namespace fs = std::filesystem;

struct SourceModule {
  std::string_view module;  // the name the scenarios use
  std::string_view path;    // relative to the desktop root
};

std::span<const SourceModule> source_modules();

// The relative path of a module of the table; an unknown name is a bug.
std::string_view module_path(std::string_view module);

// Whether the module's file or folder is there (its metadata can be read);
// the detail is the joined path.
struct SourceCheck {
  bool present = false;
  std::string path;
};
SourceCheck check_source(const fs::path& desktop_root, std::string_view module);

}  // namespace probe
