// The folders a probe command starts from: the desktop program's source
// folder, found by walking up from the working folder, the repository folder
// and the output root under which runs are written.
#pragma once

#include <filesystem>
#include <optional>

#include "bin/zarvo_runtime_probe/probe_result.h"

namespace probe {

namespace fs = std::filesystem;

struct ProbeRoots {
  fs::path repo_root;
  fs::path desktop_root;
  fs::path output_root;
};

// The program's build manifest and its entry source, both needed in a folder
// for it to be the desktop root.
inline constexpr const char* kDesktopManifest = "CMakeLists.txt";
inline constexpr const char* kDesktopEntrySource = "src/main.cpp";
// Where a checkout that holds more than the program keeps it.
inline constexpr const char* kDesktopShellFolder = "desktop/zarvo";
inline constexpr const char* kOutputFolder = "target/runtime-probe";

// Walks up from `start` (the working folder when empty).
Result<ProbeRoots> find_desktop_root(const std::optional<fs::path>& output_override, const fs::path& start = {});

}  // namespace probe
