// Planting a link, a pipe or a sparse file where the app reads.
#include "support/planted_entries.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <system_error>

#include "support/temp_env.h"

namespace zarvo::testing {

namespace fs = std::filesystem;

const char* planted_entry_name(PlantedEntry kind) {
  switch (kind) {
    case PlantedEntry::LinkToFolder: return "a link to the person's folder";
    case PlantedEntry::LinkToFile: return "a link to the person's file";
    case PlantedEntry::Pipe: return "a pipe";
    case PlantedEntry::SparseFile: return "a huge sparse file";
  }
  return "";
}

bool plant_entry(const fs::path& at, PlantedEntry kind, const fs::path& target, uint64_t sparse_bytes) {
  std::error_code ec;
  fs::remove_all(at, ec);
  fs::create_directories(at.parent_path(), ec);
  bool made = false;
  switch (kind) {
    case PlantedEntry::LinkToFolder:
    case PlantedEntry::LinkToFile:
      fs::create_symlink(target, at, ec);
      made = !ec;
      break;
    case PlantedEntry::Pipe: made = ::mkfifo(at.c_str(), 0600) == 0; break;
    case PlantedEntry::SparseFile:
      write_file(at, "");
      made = ::truncate(at.c_str(), static_cast<off_t>(sparse_bytes)) == 0;
      break;
  }
  EXPECT_TRUE(made) << planted_entry_name(kind) << " at " << at;
  return made;
}

bool at_or_below(const fs::path& file, const fs::path& place) {
  return file == place || file.string().starts_with(place.string() + "/");
}

}  // namespace zarvo::testing
