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

void plant_entry(const fs::path& at, PlantedEntry kind, const fs::path& target, uint64_t sparse_bytes) {
  std::error_code ec;
  fs::remove_all(at, ec);
  fs::create_directories(at.parent_path(), ec);
  switch (kind) {
    case PlantedEntry::LinkToFolder:
    case PlantedEntry::LinkToFile:
      fs::create_symlink(target, at, ec);
      EXPECT_FALSE(ec) << at << ": " << ec.message();
      break;
    case PlantedEntry::Pipe: EXPECT_EQ(::mkfifo(at.c_str(), 0600), 0) << at; break;
    case PlantedEntry::SparseFile:
      write_file(at, "");
      EXPECT_EQ(::truncate(at.c_str(), static_cast<off_t>(sparse_bytes)), 0) << at;
      break;
  }
}

bool at_or_below(const fs::path& file, const fs::path& place) {
  return file == place || file.string().starts_with(place.string() + "/");
}

}  // namespace zarvo::testing
