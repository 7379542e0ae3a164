// The file walk of the workspace search: every regular file below the space
// root whose relative path the pattern matches, and the reading of one such
// file. Links are followed only while their real path stays inside the
// root, each folder is walked once (so a link cycle ends), and nothing but a
// regular file is ever opened.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/result.h"
#include "tools/workspace_search/glob_pattern.h"

namespace zarvo {

struct WorkspaceSearchFile {
  std::filesystem::path full_path;
  std::string relative_path;  // below the root, "/"-separated
  std::string name;           // empty when the name is not valid UTF-8
  dev_t device = 0;           // identity seen by the walk, checked again on open
  ino_t inode = 0;
};

// Appends the matching files below `root` in the order the folders list
// them; the operating system's error text when a folder or an entry cannot
// be read (the walk then ends).
Status collect_workspace_files(const std::filesystem::path& root, const GlobPattern& pattern,
                               std::vector<WorkspaceSearchFile>& out);

// Files larger than this are found by name only: their text is never read.
constexpr uint64_t kWorkspaceSearchMaxFileBytes = 16ull * 1024 * 1024;

// The bytes of a walked file, opened beneath `root` (the walk's root), or
// none when it cannot be opened or read there, is no longer the regular file
// the walk saw, or is larger than the limit.
std::optional<std::string> read_workspace_file(const WorkspaceSearchFile& file, const std::filesystem::path& root);

}  // namespace zarvo
