// New files beneath a held folder, flushed together.
#include "accounts/held_new_files.h"

#include <fcntl.h>
#include <unistd.h>

#include "core/atomic_file.h"
#include "core/paths.h"

namespace zarvo {

namespace {

// More than a batch keeps: past it, files are flushed one by one.
constexpr size_t kKeptAtMost = 256;

}  // namespace

Result<bool> HeldNewFiles::write(const std::string& name, std::string_view bytes, int mode) {
  if (name.empty() || name == "." || name == ".." || name.find('/') != std::string::npos)
    return Error{"文件名无效: " + name, ErrorKind::InvalidInput};
  const bool existed = folder_.entry(name).has_value();
  if (existed || !together_ || kept_.size() >= kKeptAtMost) {
    ZARVO_TRY_STATUS(folder_.write_file(name, bytes, mode, false));
    return existed;
  }
  const std::string temporary = temporary_path_beside(folder_.shown(name)).filename().string();
  ZARVO_TRY_ASSIGN(OwnedFd file, folder_.open_file(temporary, O_WRONLY | O_CREAT | O_EXCL, mode));
  auto fail = [&](Error error) -> Result<bool> {
    file.reset();
    (void)folder_.remove(temporary);
    return error;
  };
  if (Status written = write_all_to_fd(file.fd, bytes); !written.ok()) return fail(Error{written.error()});
  (void)::sync_file_range(file.fd, 0, 0, SYNC_FILE_RANGE_WRITE);
  Status placed = folder_.rename(temporary, name, false);
  if (!placed.ok() && placed.error_kind() == ErrorKind::Busy) {
    // Another writer put a file there meanwhile: this one replaces it the
    // flushed way.
    file.reset();
    (void)folder_.remove(temporary);
    ZARVO_TRY_STATUS(folder_.write_file(name, bytes, mode, false));
    return true;
  }
  if (!placed.ok()) return fail(Error{placed.error()});
  kept_.push_back(std::move(file));
  return false;
}

Status HeldNewFiles::sync() {
  if (kept_.empty()) return ok_status();
  Status synced = ok_status();
  for (OwnedFd& file : kept_)
    if (::fdatasync(file.fd) != 0 && synced.ok()) synced = Error{errno_error_text(errno)};
  kept_.clear();
  if (::fsync(folder_.fd()) != 0 && synced.ok()) synced = Error{errno_error_text(errno)};
  return synced;
}

}  // namespace zarvo
