// Splitting a colon-separated search list.
#include "helpers/path_list.h"

#include <algorithm>

namespace zarvo {

std::vector<std::string> path_list_entries(std::string_view list) {
  std::vector<std::string> entries;
  size_t start = 0;
  while (start <= list.size()) {
    const size_t colon = std::min(list.find(':', start), list.size());
    if (colon > start) entries.emplace_back(list.substr(start, colon - start));
    start = colon + 1;
  }
  return entries;
}

}  // namespace zarvo
