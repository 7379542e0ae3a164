// Finding and upgrading the earlier product's loose Markdown manuscripts.
#include "startup_migration/legacy_manuscripts.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <system_error>

#include "core/paths.h"
#include "helpers/file_utils.h"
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

// The folder's sorted entries; entries that cannot be read are passed over.
Result<std::vector<fs::path>> sorted_entries(const fs::path& folder) {
  std::error_code ec;
  fs::directory_iterator it(folder, ec);
  if (ec) return Error{io_error_text(ec)};
  std::vector<fs::path> entries;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    entries.push_back(it->path());
  }
  std::sort(entries.begin(), entries.end(),
            [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
  return entries;
}

// A package's renames reach the disk with its folder's entries.
void sync_folder(const fs::path& folder) {
  int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

}  // namespace

Status collect_legacy_markdown_files(const fs::path& root, const fs::path& folder,
                                     std::vector<LegacyMarkdownFile>& out) {
  std::error_code ec;
  if (!fs::exists(folder, ec)) return ok_status();
  ZARVO_TRY_ASSIGN(std::vector<fs::path> entries, sorted_entries(folder));
  for (const fs::path& entry : entries) {
    fs::file_status status = fs::symlink_status(entry, ec);
    if (ec || fs::is_symlink(status)) continue;
    if (fs::is_directory(status)) {
      if (has_package_manifest(entry)) continue;
      ZARVO_TRY_STATUS(collect_legacy_markdown_files(root, entry, out));
    } else if (fs::is_regular_file(status) && has_markdown_extension(entry)) {
      std::string relative = entry.lexically_relative(root).generic_string();
      out.push_back({entry, to_forward_slashes(relative)});
    }
  }
  return ok_status();
}

Result<Json> upgrade_legacy_manuscripts(const fs::path& workspace_root) {
  const fs::path manuscripts = workspace_root / "manuscripts";
  std::vector<LegacyMarkdownFile> files;
  ZARVO_TRY_STATUS(collect_legacy_markdown_files(manuscripts, manuscripts, files));
  int64_t upgraded = 0;
  int64_t skipped = 0;
  for (const LegacyMarkdownFile& file : files) {
    std::string stem = file.path.stem().string();
    size_t slash = file.relative_path.rfind('/');
    std::string parent = slash == std::string::npos ? std::string() : file.relative_path.substr(0, slash);
    fs::path target = manuscripts / join_relative_paths(parent, stem);
    std::error_code ec;
    if (fs::symlink_status(target, ec).type() != fs::file_type::not_found && !ec) {
      ++skipped;
      continue;
    }
    auto text = read_utf8_file(file.path);
    if (!text) return Error{"cannot read " + file.path.string() + " as UTF-8 text"};
    ZARVO_TRY_STATUS(create_manuscript_package(target, *text, "post", stem));
    sync_folder(target);
    if (!fs::remove(file.path, ec) || ec) return Error{ec ? io_error_text(ec) : "cannot delete " + file.path.string()};
    ++upgraded;
  }
  return Json{{"found", files.size()}, {"upgraded", upgraded}, {"skipped", skipped}};
}

}  // namespace zarvo
