// Finding the desktop root from the working folder, and the output root.
#include "bin/zarvo_runtime_probe/probe_roots.h"

#include <system_error>

namespace probe {

namespace {

bool path_exists(const fs::path& path) {
  std::error_code ec;
  return fs::exists(path, ec) && !ec;
}

bool is_desktop_root(const fs::path& folder) {
  return path_exists(folder / kDesktopManifest) && path_exists(folder / kDesktopEntrySource);
}

}  // namespace

Result<ProbeRoots> find_desktop_root(const std::optional<fs::path>& output_override, const fs::path& start_at) {
  fs::path start = start_at;
  if (start.empty()) {
    std::error_code ec;
    start = fs::current_path(ec);
    if (ec) return fail(ec.message());
  }
  std::optional<fs::path> desktop;
  for (fs::path candidate = start;; candidate = candidate.parent_path()) {
    if (is_desktop_root(candidate)) {
      desktop = candidate;
      break;
    }
    fs::path shell = candidate / kDesktopShellFolder;
    if (is_desktop_root(shell)) {
      desktop = shell;
      break;
    }
    if (!candidate.has_relative_path() || candidate.parent_path() == candidate) break;
  }
  if (!desktop) return fail(std::string("could not find ") + kDesktopShellFolder + " from " + start.string());
  ProbeRoots roots;
  roots.desktop_root = *desktop;
  // The program's build manifest is the top of this checkout, so the
  // repository is the desktop root itself.
  roots.repo_root = *desktop;
  roots.output_root = output_override ? *output_override : *desktop / kOutputFolder;
  std::error_code ec;
  fs::create_directories(roots.output_root, ec);
  if (ec) return fail("failed to create " + roots.output_root.string() + ": " + ec.message());
  return roots;
}

}  // namespace probe
