// Importing a file under a time-stamped name into a held folder, and copying an opened file there.
#include "file_refs/file_import.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

#include "core/atomic_file.h"
#include "helpers/text_basics.h"
#include "helpers/time_ids.h"

namespace zarvo {

namespace fs = std::filesystem;

namespace {

int64_t millis_not_before_epoch() { return std::max<int64_t>(now_millis(), 0); }

std::string import_name(const fs::path& source) {
  std::string name = source.filename().string();
  if (name.empty() || name == "." || name == ".." || !is_valid_utf8(name)) {
    return "imported-" + std::to_string(millis_not_before_epoch());
  }
  return name;
}

// Claims a free "<millis>-<name>" in the held folder `dir` by making it
// exclusively there, so a file already there is never replaced; a taken
// name moves the stamp on.
Result<std::string> claim_name_in(const HeldFolder& dir, const std::string& name) {
  int64_t stamp = millis_not_before_epoch();
  for (;;) {
    std::string target = std::to_string(stamp) + "-" + name;
    auto made = dir.open_file(target, O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (made.ok()) return target;
    const std::optional<struct stat> there = dir.entry(target);
    if (!there) return std::move(made).take_error();
    ++stamp;
  }
}

// The bytes of `source_fd`, from its start, into the open file `out`.
Status copy_descriptor_into(int source_fd, int out, bool synced) {
  // The copy keeps the permission bits of the file it was made from.
  struct stat from {};
  if (::fstat(source_fd, &from) == 0) (void)::fchmod(out, from.st_mode & 0777);
  Status copied;
  off_t at = 0;
  // The kernel copies (or shares, where the file system can) without the
  // bytes passing through here; a file system or descriptor it cannot copy
  // between falls back to reading and writing, from where it stopped.
  for (;;) {
    loff_t from_at = at;
    ssize_t n = ::copy_file_range(source_fd, &from_at, out, nullptr, size_t{1} << 30, 0);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    at = from_at;
  }
  char buffer[1 << 16];
  for (;;) {
    ssize_t n = ::pread(source_fd, buffer, sizeof buffer, at);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      copied = make_error(std::strerror(errno));
      break;
    }
    if (n == 0) break;
    at += n;
    copied = write_all_to_fd(out, std::string_view(buffer, static_cast<size_t>(n)));
    if (!copied.ok()) break;
  }
  if (copied.ok() && synced && ::fsync(out) != 0) copied = make_error(std::strerror(errno));
  return copied;
}

}  // namespace

Status copy_descriptor_into_folder(int source_fd, const HeldFolder& dir, const fs::path& name) {
  const fs::path temp = name.parent_path() / temporary_path_beside(dir.shown(name)).filename();
  Status copied;
  {
    auto out = dir.open_file(temp, O_WRONLY | O_CREAT | O_EXCL, 0644);
    copied = out.ok() ? copy_descriptor_into(source_fd, out->fd, true) : Status{std::move(out).take_error()};
  }
  if (copied.ok()) copied = dir.rename(temp, name, true);
  if (!copied.ok()) (void)dir.remove(temp);
  return copied;
}

Result<fs::path> import_file_data_into_folder(int source_fd, const fs::path& name_from, const HeldFolder& dir) {
  const std::string name = import_name(name_from);
  ZARVO_TRY_ASSIGN(std::string target, claim_name_in(dir, name));
  if (Status copied = copy_descriptor_into_folder(source_fd, dir, target); !copied.ok()) {
    (void)dir.remove(target);
    return std::move(copied).take_error();
  }
  return dir.shown(target);
}

Status copy_descriptor_into_new_entry(int source_fd, const HeldFolder& dir, const fs::path& name, bool synced) {
  ZARVO_TRY_ASSIGN(OwnedFd out, dir.open_file(name, O_WRONLY | O_CREAT | O_EXCL, 0644));
  return copy_descriptor_into(source_fd, out.fd, synced);
}

Result<std::string> write_new_file_in(const HeldFolder& dir, const std::function<std::string(int attempt)>& name_of,
                                      std::string_view bytes) {
  for (int attempt = 0; attempt < 1000; ++attempt) {
    const std::string name = name_of(attempt);
    const fs::path part(name);
    if (name.empty() || part.filename() != part || name == "." || name == "..")
      return Error{"文件名必须是单个名称：" + utf8_lossy(name), ErrorKind::InvalidInput};
    auto claimed = dir.open_file(part, O_WRONLY | O_CREAT | O_EXCL, 0644);
    if (!claimed.ok()) {
      // A name taken (by a file, a folder or a link) moves on.
      if (dir.entry(part)) continue;
      return std::move(claimed).take_error();
    }
    claimed->reset();
    // The claimed empty file is ours alone; the bytes replace it whole.
    if (Status written = dir.write_file(part, bytes, 0644, false); !written.ok()) {
      (void)dir.remove(part);
      return std::move(written).take_error();
    }
    return name;
  }
  return Error{"could not choose a new file name in " + dir.path().string()};
}

}  // namespace zarvo
