// The files-behind mark of a memory folder: renames and empty files only.
#include "memory/memory_files_mark.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "core/paths.h"
#include "helpers/owned_fd.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

fs::path spare_path(const fs::path& folder) { return folder / ".files-behind-store-spare"; }

bool name_taken(const fs::path& path) {
  struct stat info {};
  return ::lstat(path.c_str(), &info) == 0;
}

// An empty file under the name, unless something is there already.
Status make_empty_file(const fs::path& path) {
  OwnedFd fd(::open(path.c_str(), O_CREAT | O_EXCL | O_WRONLY | O_NOFOLLOW | O_CLOEXEC, 0600));
  if (fd.fd < 0 && errno != EEXIST) return Error{errno_error_text(errno)};
  return {};
}

// The folder's entries on the disk.
Status flush_folder(const fs::path& folder) {
  OwnedFd fd(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd.fd < 0) return Error{errno_error_text(errno)};
  if (::fsync(fd.fd) != 0) return Error{errno_error_text(errno)};
  return {};
}

}  // namespace

fs::path memory_files_mark_path(const fs::path& folder) { return folder / ".files-behind-store"; }

bool memory_files_marked_behind(const fs::path& folder) { return name_taken(memory_files_mark_path(folder)); }

Status mark_memory_files_behind(const fs::path& folder) {
  const fs::path mark = memory_files_mark_path(folder);
  if (!name_taken(mark) && ::rename(spare_path(folder).c_str(), mark.c_str()) != 0)
    ZARVO_TRY_STATUS(make_empty_file(mark));
  return flush_folder(folder);
}

Status unmark_memory_files(const fs::path& folder) {
  const fs::path mark = memory_files_mark_path(folder);
  const fs::path spare = spare_path(folder);
  if (name_taken(mark) && ::rename(mark.c_str(), spare.c_str()) != 0 && ::unlink(mark.c_str()) != 0 &&
      ::rmdir(mark.c_str()) != 0)
    return Error{errno_error_text(errno)};
  return make_empty_file(spare);
}

}  // namespace zarvo
