// Folder listings by name.
#include "helpers/folder_names.h"

#include <dirent.h>

#include <cerrno>
#include <string_view>

#include "core/paths.h"

namespace zarvo {

Result<std::vector<std::string>> list_folder_names(const std::filesystem::path& folder) {
  DIR* handle = ::opendir(folder.c_str());
  if (!handle) return make_error(errno_error_text(errno));
  std::vector<std::string> names;
  errno = 0;
  while (const dirent* entry = ::readdir(handle)) {
    std::string_view name = entry->d_name;
    if (name != "." && name != "..") names.emplace_back(name);
    errno = 0;
  }
  const int read_error = errno;
  ::closedir(handle);
  if (read_error != 0) return make_error(errno_error_text(read_error));
  return names;
}

}  // namespace zarvo
