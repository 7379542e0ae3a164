// The folders of a colon-separated search list (PATH, PYTHONPATH).
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace zarvo {

// The entries of `list` in order; an empty entry (two colons together, one
// at either end) is left out.
std::vector<std::string> path_list_entries(std::string_view list);

}  // namespace zarvo
