// Setting aside derived database files that cannot be used.
#include "helpers/derived_database.h"

#include <sys/stat.h>

#include <cerrno>
#include <system_error>

#include "core/atomic_file.h"
#include "helpers/error_text.h"
#include "helpers/held_database_name.h"
#include "helpers/held_folder.h"

namespace zarvo {

namespace fs = std::filesystem;

Result<bool> set_aside_unopenable_database(const fs::path& path) {
  struct stat entry {};
  if (::lstat(path.c_str(), &entry) != 0) {
    if (errno == ENOENT) return false;
    return Error{io_error_message(std::error_code(errno, std::generic_category())) + ": " +
                 shown_database_path(path).string()};
  }
  // Beneath a held folder the file is the app's own: a link there is
  // someone else's, left as it is and never followed.
  if (S_ISLNK(entry.st_mode) && is_held_database_name(path)) return link_in_place_refusal(shown_database_path(path));
  struct stat target {};
  if (::stat(path.c_str(), &target) == 0 && S_ISREG(target.st_mode)) return false;
  ZARVO_TRY_STATUS(move_database_aside(path));
  return true;
}

Result<fs::path> move_database_aside(const fs::path& path) {
  ZARVO_TRY_ASSIGN(fs::path aside, move_aside_corrupt(path));
  std::error_code ec;
  fs::path wal = path;
  wal += "-wal";
  if (fs::symlink_status(wal, ec).type() != fs::file_type::not_found) {
    fs::path wal_aside = aside;
    wal_aside += "-wal";
    fs::rename(wal, wal_aside, ec);
    if (ec) return Error{io_error_message(ec)};
  }
  fs::path shm = path;
  shm += "-shm";
  fs::remove(shm, ec);
  return aside;
}

}  // namespace zarvo
