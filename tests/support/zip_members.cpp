#include "support/zip_members.h"

#include <zip.h>

namespace zarvo::testing {

std::vector<std::pair<std::string, std::string>> zip_members(const std::filesystem::path& path, bool check) {
  std::vector<std::pair<std::string, std::string>> members;
  int error = 0;
  zip_t* archive = zip_open(path.c_str(), ZIP_RDONLY | (check ? ZIP_CHECKCONS : 0), &error);
  if (!archive) return {{"<unreadable " + std::to_string(error) + ">", ""}};
  for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
    zip_stat_t stat;
    zip_stat_init(&stat);
    zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat);
    std::string bytes(stat.size, '\0');
    if (zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0)) {
      zip_fread(file, bytes.data(), bytes.size());
      zip_fclose(file);
    }
    members.emplace_back(stat.name ? stat.name : "", std::move(bytes));
  }
  zip_discard(archive);
  return members;
}

std::vector<std::string> zip_member_names(const std::filesystem::path& path, bool check) {
  std::vector<std::string> names;
  for (auto& member : zip_members(path, check)) names.push_back(std::move(member.first));
  return names;
}

}  // namespace zarvo::testing
