// Setting aside derived database files that cannot be used, beneath the
// folder held.
#include "helpers/derived_database.h"

#include <sys/stat.h>

#include <chrono>
#include <optional>

namespace zarvo {

Result<bool> set_aside_unopenable_database(const HeldFolder& folder, std::string_view file) {
  const std::optional<struct stat> entry = folder.entry(file);
  if (!entry) return false;
  if (S_ISLNK(entry->st_mode)) return link_in_place_refusal(folder.shown(file));
  if (S_ISREG(entry->st_mode)) return false;
  ZARVO_TRY_STATUS(move_database_aside(folder, file));
  return true;
}

Result<std::string> move_database_aside(const HeldFolder& folder, std::string_view file) {
  const auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
  const std::string name(file);
  const std::string aside = name + ".corrupt-" + std::to_string(ms);
  ZARVO_TRY_STATUS(folder.rename(name, aside));
  if (folder.entry(name + "-wal")) ZARVO_TRY_STATUS(folder.rename(name + "-wal", aside + "-wal"));
  (void)folder.remove(name + "-shm");
  return aside;
}

}  // namespace zarvo
