// Whether a path lies inside a folder once links are resolved: the test that
// keeps writes, removals and reads of a folder's files inside that folder.
#pragma once

#include <filesystem>

namespace zarvo {

// True when `path`, by real path (links resolved, missing tail kept as
// written), lies strictly inside `folder`: the folder itself does not count.
bool lies_strictly_inside(const std::filesystem::path& path, const std::filesystem::path& folder);

}  // namespace zarvo
