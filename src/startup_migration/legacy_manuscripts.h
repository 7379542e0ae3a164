// Loose Markdown manuscripts of the earlier product and their upgrade into
// manuscript packages: each "<name>.md" below a workspace's "manuscripts"
// folder becomes the package folder "<name>" beside it, of kind "post".
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/result.h"
#include "json/json_write.h"

namespace zarvo {

struct LegacyMarkdownFile {
  std::filesystem::path path;
  // Relative to the walk's root, with "/" separators.
  std::string relative_path;
};

// Appends the Markdown files (extension "md" in any case) under `folder`,
// depth first, entries in byte order of their names. Links are neither
// followed nor counted; a folder holding "manifest.json" is a package and is
// not entered. A folder that cannot be looked at is no error and adds
// nothing; one that cannot be listed fails with the I/O error's text.
Status collect_legacy_markdown_files(const std::filesystem::path& root, const std::filesystem::path& folder,
                                     std::vector<LegacyMarkdownFile>& out);

// Upgrades the loose Markdown files of `workspace_root`/manuscripts in walk
// order: a file whose target name is taken (by anything) is skipped and
// stays; otherwise its package is written whole before the file is deleted.
// Answers {"found", "upgraded", "skipped"}; the first failure ends it with its
// text, leaving the files upgraded before it upgraded.
Result<Json> upgrade_legacy_manuscripts(const std::filesystem::path& workspace_root);

}  // namespace zarvo
