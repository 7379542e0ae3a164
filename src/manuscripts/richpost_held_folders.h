// The folders a rich post's writers work beneath: the package folder and the
// theme store beside the manuscripts root ("<content root>/themes"), each
// held open (helpers/held_folder.h), so a link the agent's commands leave in
// place of either, or of a folder or file below it, is refused with the
// reason and never followed, for writes and removals as for reads.
#pragma once

#include <filesystem>

#include "core/result.h"
#include "helpers/held_folder.h"

namespace zarvo {

// A package folder (a rich post's, an editor project's) `package_dir`: an
// opened folder's own name
// ("/proc/self/fd/<n>", as the package writers are handed it) is that
// descriptor again, known by where the folder lies; any other path is
// opened from "/" with no link followed.
Result<HeldFolder> held_package_folder(const std::filesystem::path& package_dir);

// The theme store of the workspace `package_dir` lies in: the folder that
// holds "manuscripts" above it opened from "/" with no link followed, and
// its "themes" beneath it (made where missing with `make`). A link in
// place of "themes" is refused with the reason.
Result<HeldFolder> held_richpost_theme_store(const std::filesystem::path& package_dir, bool make = true);

}  // namespace zarvo
