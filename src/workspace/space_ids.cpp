// The check that a space id is one plain folder name.
#include "workspace/space_ids.h"

namespace zarvo {

bool is_safe_space_id(std::string_view id) {
  if (id.empty() || id == "." || id == "..") return false;
  return id.find_first_of(std::string_view("/\\\0", 3)) == std::string_view::npos;
}

}  // namespace zarvo
