// Loose Markdown manuscripts of the earlier product and their upgrade into
// manuscript packages: each "<name>.md" below a workspace's "manuscripts"
// folder becomes the package folder "<name>" beside it, of kind "post".
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/result.h"
#include "helpers/held_folder.h"
#include "json/json_write.h"

namespace zarvo {

struct LegacyMarkdownFile {
  std::filesystem::path path;
  // Relative to the walk's root, with "/" separators.
  std::string relative_path;
};

// Appends the Markdown files (extension "md" in any case) beneath the held
// manuscripts folder (`inner` relative to it, empty for the folder itself),
// depth first, entries in byte order of their names: every folder opened
// beneath the one before with no link followed, links neither followed nor
// counted; a folder holding "manifest.json" is a package and is not entered.
// A folder that cannot be listed fails with the I/O error's text. Each
// file's `path` is its place relative to `manuscripts`, as `relative_path`.
Status collect_legacy_markdown_files(const HeldFolder& manuscripts, const std::filesystem::path& inner,
                                     std::vector<LegacyMarkdownFile>& out);

// Upgrades the loose Markdown files of the held workspace root's
// "manuscripts" folder in walk order, everything beneath that root: a link
// in place of the folder (or of one on the way) is refused with the reason,
// never followed. A file whose target name is taken (by anything) is skipped
// and stays; otherwise its package folder is made, written whole and flushed
// before the file is deleted (only a file: what took its name meanwhile
// stays). Answers {"found", "upgraded", "skipped"}; no "manuscripts" folder
// counts nothing; the first failure ends it with its text, leaving the files
// upgraded before it upgraded.
Result<Json> upgrade_legacy_manuscripts(const HeldFolder& workspace_root);

}  // namespace zarvo
