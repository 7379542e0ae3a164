// The files-behind mark of a memory folder: renames and empty files only,
// beneath the folder held open.
#include "memory/memory_files_mark.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "app_state/workspace_root_standing.h"
#include "core/paths.h"
#include "helpers/owned_fd.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

constexpr const char* kMark = ".files-behind-store";
constexpr const char* kSpare = ".files-behind-store-spare";

// An empty file under the name, unless something is there already.
Status make_empty_file(const HeldFolder& folder, const char* name) {
  auto made = folder.open_file(name, O_CREAT | O_EXCL | O_WRONLY, 0600);
  if (!made.ok() && !folder.entry(name)) return std::move(made).take_error();
  return {};
}

// The folder's entries on the disk.
Status flush_folder(const HeldFolder& folder) {
  if (::fsync(folder.fd()) != 0) return Error{errno_error_text(errno)};
  return {};
}

}  // namespace

Result<HeldFolder> hold_memory_folder(const fs::path& folder) {
  if (!folder.has_parent_path() || !folder.has_filename()) return Error{"不是文件夹: " + folder.string()};
  // The space's root as the app holds it (refused once it was moved or
  // deleted), else the person's choice opened by its name; the memory
  // folder beneath it with no link followed.
  ZARVO_TRY_ASSIGN(std::optional<HeldFolder> held, standing_held_root(folder.parent_path()));
  if (held) return held->folder(folder.filename(), true);
  OwnedFd root(::open(folder.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (root.fd < 0) return Error{errno_error_text(errno) + ": " + folder.parent_path().string()};
  return HeldFolder::adopt(std::move(root), folder.parent_path()).folder(folder.filename(), true);
}

fs::path memory_files_mark_path(const fs::path& folder) { return folder / kMark; }

bool memory_files_marked_behind(const fs::path& folder) {
  auto held = hold_memory_folder(folder);
  // A folder that cannot be held is no folder of files to trust.
  return !held.ok() || held->entry(kMark).has_value();
}

Status mark_memory_files_behind(const fs::path& folder) {
  ZARVO_TRY_ASSIGN(HeldFolder held, hold_memory_folder(folder));
  if (!held.entry(kMark) && !held.rename(kSpare, kMark, false).ok()) ZARVO_TRY_STATUS(make_empty_file(held, kMark));
  return flush_folder(held);
}

Status unmark_memory_files(const fs::path& folder) {
  ZARVO_TRY_ASSIGN(HeldFolder held, hold_memory_folder(folder));
  if (std::optional<struct stat> mark = held.entry(kMark)) {
    // Turned back into the spare; anything else under the name (a link, an
    // empty folder) is removed itself, never followed.
    if (!S_ISREG(mark->st_mode) || !held.rename(kMark, kSpare, true).ok()) {
      if (::unlinkat(held.fd(), kMark, S_ISDIR(mark->st_mode) ? AT_REMOVEDIR : 0) != 0)
        return Error{errno_error_text(errno)};
    }
  }
  return make_empty_file(held, kSpare);
}

}  // namespace zarvo
