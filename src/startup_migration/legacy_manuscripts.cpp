// Finding and upgrading the earlier product's loose Markdown manuscripts.
#include "startup_migration/legacy_manuscripts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

#include "core/atomic_file.h"
#include "core/paths.h"
#include "helpers/file_utils.h"
#include "helpers/folder_beneath.h"
#include "helpers/text_basics.h"
#include "helpers/manuscript_paths.h"
#include "helpers/text_paths.h"
#include "manuscripts/manuscript_package.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

bool has_markdown_extension(const fs::path& path) {
  std::string ext = path.extension().string();
  return ext.size() == 3 && ext[0] == '.' && (ext[1] == 'm' || ext[1] == 'M') && (ext[2] == 'd' || ext[2] == 'D');
}

// The entries of the held folder `inner`, in byte order of their names.
Result<std::vector<FolderEntry>> sorted_entries(const HeldFolder& manuscripts, const fs::path& inner) {
  ZARVO_TRY_ASSIGN(std::vector<FolderEntry> entries, manuscripts.entries(inner));
  std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) { return a.name < b.name; });
  return entries;
}

// The loose file `relative` removed from its folder beneath `manuscripts`:
// a file only, so a folder that took its name meanwhile stays.
Status remove_loose_file(const HeldFolder& manuscripts, const fs::path& relative) {
  ZARVO_TRY_ASSIGN(HeldFolder parent, manuscripts.folder(relative.parent_path()));
  const std::string name = relative.filename().string();
  if (::unlinkat(parent.fd(), name.c_str(), 0) != 0)
    return Error{errno_error_text(errno) + ": " + manuscripts.shown(relative).string()};
  return ok_status();
}

}  // namespace

Status collect_legacy_markdown_files(const HeldFolder& manuscripts, const fs::path& inner,
                                     std::vector<LegacyMarkdownFile>& out) {
  ZARVO_TRY_ASSIGN(std::vector<FolderEntry> entries, sorted_entries(manuscripts, inner));
  for (const FolderEntry& entry : entries) {
    const fs::path relative = inner / entry.name;
    if (S_ISDIR(entry.info.st_mode)) {
      if (manuscripts.is_file(relative / "manifest.json")) continue;
      ZARVO_TRY_STATUS(collect_legacy_markdown_files(manuscripts, relative, out));
    } else if (S_ISREG(entry.info.st_mode) && has_markdown_extension(relative)) {
      out.push_back({relative, to_forward_slashes(relative.generic_string())});
    }
  }
  return ok_status();
}

Result<Json> upgrade_legacy_manuscripts(const HeldFolder& workspace_root) {
  Result<HeldFolder> opened = workspace_root.folder("manuscripts");
  if (!opened.ok() && opened.error_kind() == ErrorKind::NotFound)
    return Json{{"found", 0}, {"upgraded", 0}, {"skipped", 0}};
  if (!opened.ok()) return std::move(opened).take_error();
  const HeldFolder manuscripts = std::move(opened).value();
  std::vector<LegacyMarkdownFile> files;
  ZARVO_TRY_STATUS(collect_legacy_markdown_files(manuscripts, fs::path(), files));
  int64_t upgraded = 0;
  int64_t skipped = 0;
  for (const LegacyMarkdownFile& file : files) {
    const std::string stem = file.path.stem().string();
    const fs::path target = file.path.parent_path() / stem;
    if (manuscripts.entry(target)) {
      ++skipped;
      continue;
    }
    ZARVO_TRY_ASSIGN(std::optional<std::string> text, manuscripts.read_file(file.path, kMaxReadFileBytes));
    if (!text || !is_valid_utf8(*text))
      return Error{"cannot read " + manuscripts.shown(file.path).string() + " as UTF-8 text"};
    // The package folder is claimed by making it: one made meanwhile is
    // another's, and the file stays.
    ZARVO_TRY_ASSIGN(bool made, manuscripts.make_folder(target));
    if (!made) {
      ++skipped;
      continue;
    }
    ZARVO_TRY_ASSIGN(HeldFolder package, manuscripts.folder(target));
    ZARVO_TRY_STATUS(create_manuscript_package(package, *text, "post", stem));
    // The package's renames reach the disk with its folder's entries before
    // the file goes.
    ::fsync(package.fd());
    ZARVO_TRY_STATUS(remove_loose_file(manuscripts, file.path));
    ++upgraded;
  }
  return Json{{"found", files.size()}, {"upgraded", upgraded}, {"skipped", skipped}};
}

}  // namespace zarvo
